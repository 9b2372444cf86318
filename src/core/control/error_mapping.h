// The module error types as codes of the one error table (errors/error_table.h): each module
// keeps its own precise reason (the text a line names after the code's), and says which code of
// the table it is when a command, the socket or a window reports it.
#pragma once

#include "errors/error_table.h"

namespace qorlum {

enum class pack_error : std::uint8_t;
enum class tail_error;
enum class open_failure : std::uint8_t;
struct lock_refusal;
struct edit_argument_fault;

error_code error_code_of(pack_error e);
error_code error_code_of(tail_error e);
error_code error_code_of(open_failure e);
error_code error_code_of(const lock_refusal& r);
error_code error_code_of(const edit_argument_fault& f);

} // namespace qorlum
