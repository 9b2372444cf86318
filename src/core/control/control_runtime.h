// The runtime a command runs in inside a running player: the session makes each change (so the
// output follows a new level or device at once), the answer waits for the player's own save,
// and long work steps one piece per idle pass of the control service, between refills.
// One per request; the service keeps it while the request's work runs.
#pragma once

#include "control/command_runtime.h"
#include "control/control_socket.h"

#include <string>
#include <utility>

namespace qorlum {

class control_service;

class control_runtime final : public command_runtime {
public:
    // `id`: the client's name for the request (empty when none), under which its answer is kept.
    control_runtime(control_service& s, control_client_id client, std::string id)
        : s_(s), client_(client), id_(std::move(id)) {}

    program& state() override;
    const sound_devices& outputs() const override;
    bool playing() const override { return true; }

    void commit_message(int index, const mes_blk& edited) override;
    int new_user_message() override;
    bool delete_message(int index) override;
    bool commit_recording(int index, const recorded_audio& audio) override;
    void set_level(std::uint8_t level) override;
    void set_output_device(int id) override;
    void mark_changed() override;
    bool keep() override { return true; } // the session saves on its next idle pass

    void answer(command_answer a) override;
    void answer_once_saved(answer_maker make) override;

    bool busy() const override;
    void start_work(std::unique_ptr<command_work> w) override;
    bool took_work() const { return took_work_; }

    void log(const std::string& line) override;
    void note_import(const std::string& result) override;

private:
    control_service& s_;
    control_client_id client_;
    std::string id_;
    bool took_work_ = false;
};

} // namespace qorlum
