// Where a writing command's handler runs: the program it changes, the named operations that
// change it, how it answers and how it does long work. Two runtimes implement it: the running
// player's (control_runtime.h: the session makes each change, the answer waits for the
// player's save, work steps one piece per idle pass between refills) and the tool's offline one
// (cli/offline_runtime.h: under the installation's lock, saved before the answer, work stepped
// to its end at once). A handler never knows which one it has.
#pragma once

#include "control/command_answer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qorlum {

struct program;
struct mes_blk;
struct recorded_audio;
class sound_devices;

// Work a command left to do: one bounded step per call until it returns false.
class command_work {
public:
    virtual ~command_work() = default;
    virtual bool step() = 0;
};

// Made when the answer is sent: after the save that holds the change.
using answer_maker = std::function<command_answer()>;

class command_runtime {
public:
    virtual ~command_runtime() = default;

    virtual program& state() = 0;
    virtual const sound_devices& outputs() const = 0;
    // True in a running player (it keeps its own clock: --now is refused).
    virtual bool playing() const = 0;

    // The named operations; each marks the state for the save.
    virtual void commit_message(int index, const mes_blk& edited) = 0;
    // A new user message at the clock's time: its index, or -1 when the table is full.
    virtual int new_user_message() = 0;
    virtual bool delete_message(int index) = 0;
    virtual bool commit_recording(int index, const recorded_audio& audio) = 0;
    virtual void set_level(std::uint8_t level) = 0;
    virtual void set_output_device(int id) = 0;
    // The tables changed by other means (an import applied).
    virtual void mark_changed() = 0;
    // A point where the change so far must be kept: the player saves it on its next idle pass
    // (true); offline it is saved now (false when the state file could not be written).
    virtual bool keep() = 0;

    // The answer now, or once the state holding the change is saved (an unwritable state file
    // is answered instead, and `make` is not called).
    virtual void answer(command_answer a) = 0;
    virtual void answer_once_saved(answer_maker make) = 0;

    // Long work: stepped on the player's idle passes, or to its end at once. One at a time.
    virtual bool busy() const = 0;
    virtual void start_work(std::unique_ptr<command_work> w) = 0;

    // One line for the player's log; and what `status` says of the last import.
    virtual void log(const std::string& line) = 0;
    virtual void note_import(const std::string& result) = 0;
};

} // namespace qorlum
