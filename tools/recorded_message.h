// What `message add` and `record` do once the samples of a recording are in "rec.tmp": the
// telephone processing, the binding to the message and the save, as the record dialog's Stop
// does, and the outcome in one place: the entry as JSON on stdout, or one line on stderr.
#pragma once

#include "recording/capture.h"
#include "tool_libraries.h"

#include <string>

namespace qorlum {
struct program;
}

namespace qorlum::tool {

// The message the recording is for, and what the command did to the table to get it.
struct recording_target {
    int index = -1;
    bool created = false; // a new user message made for this recording
    std::string name;     // the new message's name when given (already 8-bit)
};

// Processes the captured recording, binds it to the target and saves; deletes "rec.tmp" in
// any case. Exit 0 with the entry printed; 1 when the recording was abandoned (the installation
// stays as it was); 2 when a file could not be written.
int store_recording(program& p, const recording_target& target, const captured_recording& rec);

// The target of a command: an existing user message (`--message INDEX`) or a new one. Prints
// the error line and returns its exit status when there is none.
int choose_target(program& p, const std::string* index_text, recording_target& target);

} // namespace qorlum::tool
