// The parts of qorlum-tool's manual page that are no command's row: EXIT STATUS, written from
// the error table (errors/error_table.h), so a status the table gains shows in the page; and
// ENVIRONMENT, FILES and SEE ALSO, which say what every command shares.
#pragma once

#include <ostream>

namespace qorlum::cli {

// roff for the page, each section starting with its .SH line.
void write_exit_status_section(std::ostream& out);
void write_shared_sections(std::ostream& out);

} // namespace qorlum::cli
