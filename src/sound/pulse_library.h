// libpulse, loaded when the native sound-server back end is first asked for rather than
// linked into every program: a process that never talks to a sound server (the feed to
// standard output, the offline commands) maps none of it and its client libraries.
//
// The table holds the functions of libpulse's asynchronous API the back end calls, typed from
// <pulse/pulseaudio.h>; the ABI (libpulse.so.0) has kept them since PulseAudio 0.9. Once
// loaded, the library stays mapped for the life of the process (no dlclose).
#pragma once

#include <pulse/pulseaudio.h>

#include <string>

namespace qorlum {

#define QORLUM_PULSE_FUNCTIONS(X)                                                                  \
    X(pa_threaded_mainloop_new)                                                                    \
    X(pa_threaded_mainloop_free)                                                                   \
    X(pa_threaded_mainloop_start)                                                                  \
    X(pa_threaded_mainloop_stop)                                                                   \
    X(pa_threaded_mainloop_lock)                                                                   \
    X(pa_threaded_mainloop_unlock)                                                                 \
    X(pa_threaded_mainloop_wait)                                                                   \
    X(pa_threaded_mainloop_signal)                                                                 \
    X(pa_threaded_mainloop_get_api)                                                                \
    X(pa_context_new)                                                                              \
    X(pa_context_new_with_proplist)                                                                \
    X(pa_context_connect)                                                                          \
    X(pa_context_disconnect)                                                                       \
    X(pa_context_unref)                                                                            \
    X(pa_context_get_state)                                                                        \
    X(pa_context_set_state_callback)                                                               \
    X(pa_context_get_sink_info_by_name)                                                            \
    X(pa_proplist_new)                                                                             \
    X(pa_proplist_free)                                                                            \
    X(pa_proplist_sets)                                                                            \
    X(pa_stream_new_with_proplist)                                                                 \
    X(pa_stream_connect_playback)                                                                  \
    X(pa_stream_disconnect)                                                                        \
    X(pa_stream_unref)                                                                             \
    X(pa_stream_get_state)                                                                         \
    X(pa_stream_set_state_callback)                                                                \
    X(pa_stream_set_write_callback)                                                                \
    X(pa_stream_set_moved_callback)                                                                \
    X(pa_stream_writable_size)                                                                     \
    X(pa_stream_write)                                                                             \
    X(pa_stream_get_device_name)                                                                   \
    X(pa_stream_get_timing_info)                                                                   \
    X(pa_stream_update_timing_info)                                                                \
    X(pa_operation_unref)                                                                          \
    X(pa_rtclock_now)

struct pulse_functions {
#define QORLUM_PULSE_POINTER(name) decltype(&::name) name = nullptr;
    QORLUM_PULSE_FUNCTIONS(QORLUM_PULSE_POINTER)
#undef QORLUM_PULSE_POINTER
};

// The process's libpulse.so.0, loaded by the first caller (the others wait for it). Nothing
// when it cannot be loaded or lacks a function; `why` then says which, and the next call tries
// again.
const pulse_functions* pulse_library(std::string* why = nullptr);

} // namespace qorlum
