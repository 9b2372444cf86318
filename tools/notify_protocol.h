// The service manager's notification protocol, written out so the tool needs no libsystemd: a
// state ("READY=1", "WATCHDOG=1", "STATUS=...") is one datagram to the AF_UNIX socket named by
// $NOTIFY_SOCKET (a path, or an abstract name when it starts with '@'), and the watchdog is asked
// for when $WATCHDOG_USEC is set and $WATCHDOG_PID is unset or this process's id.
//
// The functions taking the variables' values are the protocol; the others read this process's
// environment.
#pragma once
#include "tool_libraries.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace qorlum::tool {

// Sends `state` to the socket `socket` names: 1 when sent, 0 when there is no socket to tell
// (null or empty), a negative errno when the name is not an absolute path or an '@' name, is too
// long, or the send failed.
int notify_send(const char* socket, std::string_view state);
int notify_service(std::string_view state); // to $NOTIFY_SOCKET

// The interval the manager expects pings within, from the values of WATCHDOG_USEC and
// WATCHDOG_PID (either may be null); none when it expects none from process `self` or the
// values are not numbers.
std::optional<std::chrono::microseconds> watchdog_interval(const char* usec, const char* pid,
                                                           pid_t self);
std::optional<std::chrono::microseconds> service_watchdog(); // from this process's environment

} // namespace qorlum::tool
