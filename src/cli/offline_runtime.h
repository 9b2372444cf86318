// The runtime of a command that no running player holds the directory for: the program
// loaded from DIR, under the installation's lock when the command writes (held from the load
// to the save), each change made on the program itself, saved before the answer, and long work
// stepped to its end at once.
#pragma once

#include "control/command_runtime.h"
#include "library/install_lock.h"
#include "model/program.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace qorlum::cli {

class offline_runtime final : public command_runtime {
public:
    // The devices are made when a command first asks for them (only settings does).
    using devices_fn = std::function<const sound_devices&()>;

    offline_runtime(const std::filesystem::path& dir, time_source clock, devices_fn devices);

    // Takes the lock and loads the state to write; false after the refusal's line was printed
    // (the command then ends with exit 2 and nothing written).
    bool open_to_write();
    // Loads the state for reading only.
    void open_to_read();

    // Runs work to its end; the answer, once one was given.
    const std::optional<command_answer>& result() const { return answer_; }

    program& state() override { return p_; }
    const sound_devices& outputs() const override { return devices_(); }
    bool playing() const override { return false; }

    void commit_message(int index, const mes_blk& edited) override;
    int new_user_message() override;
    bool delete_message(int index) override;
    bool commit_recording(int index, const recorded_audio& audio) override;
    void set_level(std::uint8_t level) override;
    void set_output_device(int id) override;
    void mark_changed() override { dirty_ = true; }
    bool keep() override;

    void answer(command_answer a) override { answer_ = std::move(a); }
    void answer_once_saved(answer_maker make) override;

    bool busy() const override { return running_; }
    void start_work(std::unique_ptr<command_work> w) override;

    void log(const std::string&) override {}
    void note_import(const std::string&) override {}

private:
    // Saves the state (and a chosen device's key); the failure's answer when it could not.
    std::optional<command_answer> save_refusal();

    program p_;
    devices_fn devices_;
    std::optional<install_lock> lock_;
    std::optional<std::string> device_key_; // a device chosen: its key goes with the save
    bool dirty_ = false;
    bool running_ = false;
    std::optional<command_answer> answer_;
};

} // namespace qorlum::cli
