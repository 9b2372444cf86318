// import DIR [--pack FILE | --disk PATH ...] taken by a running player: the import runs in the
// player's loop, one step per idle pass between refills, so the programme goes on while the
// tables are replaced; the answer comes when it has ended and the state is saved.
#include "control/control_commands.h"

#include "import/import_outcome.h"
#include "import/pack_import.h"
#include "library/raw_file.h"
#include "program.h"
#include "text/command_words.h"
#include "text/input_quote.h"

namespace qorlum {

namespace {

const char* const import_usage = "import DIR [--pack FILE | --disk PATH [--disk PATH ...]]";

class import_work final : public control_work {
public:
    import_work(control_service& s, control_client_id client,
                std::optional<std::filesystem::path> pack, std::vector<std::filesystem::path> disks)
        : s_(s), p_(s.session().state()), client_(client), pack_(std::move(pack)),
          disks_(std::move(disks)), stored_source_(p_.load_source),
          stored_drive_(p_.drives.directory[0]) {
        p_.import.holder = import_holder::request;
        p_.import.on_sound_complete = [this](const completed_sound& c) {
            sounds_.push_back({{"id", c.id}, {"length", c.length}, {"slot", c.slot}, {"ok", c.ok}});
            failed_sounds_ += c.ok ? 0 : 1;
        };
    }

    ~import_work() override {
        if (running_) {
            close_import_files(p_); // the player is ending in the middle of the import
        }
        put_back();
        p_.import.holder = import_holder::none;
    }

    bool step() override {
        if (running_) {
            if (import_step(p_)) {
                return true;
            }
            running_ = false;
            return ended_one();
        }
        return begin_next();
    }

private:
    // The pack file, or the next disk as if it were in drive A; false when nothing is left.
    bool begin_next() {
        if (pack_) {
            if (begun_) {
                return false;
            }
            p_.import.pack_path = *pack_;
            p_.load_source.source_kind = source_pack_file;
        } else {
            if (next_disk_ >= disks_.size()) {
                return finish();
            }
            p_.drives.directory[0] = disks_[next_disk_];
            p_.load_source.source_kind = source_disk;
            p_.load_source.source_drive = 0;
        }
        begun_ = true;
        p_.update_clock();
        if (begin_import(p_)) {
            running_ = true;
            return true;
        }
        if (refused_.empty()) {
            const auto where = pack_ ? *pack_ : disks_[next_disk_];
            refused_ = quoted_input(where.string()) + ": " + refusal_reason(p_);
        }
        return ended_one();
    }

    // After one pack or disk: true while another disk is to come.
    bool ended_one() {
        p_.load_source = stored_source_;
        if (import_applied(p_)) {
            applied_ = true;
            s_.session().mark_dirty();
            s_.changed();
        } else if (refused_.empty()) {
            // Refused by the check of the whole pack: nothing changed.
            refused_ =
                (pack_ ? pack_->string() : disks_[next_disk_].string()) + ": " + refusal_reason(p_);
        }
        if (pack_ || p_.import.error == pack_error::write_failed) {
            return finish(); // a disk rolled back by a fault would have the next hide why
        }
        ++next_disk_;
        return true;
    }

    bool finish() {
        put_back();
        std::optional<std::string> why;
        if (!applied_) {
            why = refused_;
        } else {
            why = shortfall(p_, failed_sounds_, true);
            if (!why && !refused_.empty()) {
                why = refused_;
            }
        }
        const std::string summary = std::to_string(sounds_.size()) + " sounds, " +
                                    std::to_string(p_.messages.count) + " messages";
        if (why) {
            s_.log((applied_ ? "import stopped: " : "import refused: ") + *why);
            s_.note_import((applied_ ? "stopped: " : "refused: ") + *why);
        } else {
            s_.log("import done: " + summary);
            s_.note_import("done: " + summary);
        }
        nlohmann::json a = why ? control_failure("import_failed", *why, 1)
                               : nlohmann::json{{"ok", true}, {"exit", 0}};
        a["sounds"] = sounds_;
        if (applied_) {
            s_.answer_once_saved(client_, std::move(a));
        } else {
            s_.answer(client_, a);
        }
        return false;
    }

    void put_back() {
        p_.import.pack_path.clear();
        p_.import.on_sound_complete = nullptr;
        p_.load_source = stored_source_;
        p_.drives.directory[0] = stored_drive_;
    }

    control_service& s_;
    program& p_;
    control_client_id client_;
    std::optional<std::filesystem::path> pack_;
    std::vector<std::filesystem::path> disks_;
    std::size_t next_disk_ = 0;
    load_source_block stored_source_;
    std::filesystem::path stored_drive_;
    nlohmann::json sounds_ = nlohmann::json::array();
    int failed_sounds_ = 0;
    std::string refused_;
    bool begun_ = false;
    bool running_ = false;
    bool applied_ = false;
};

} // namespace

void import_request(control_service& s, const control_request& r) {
    std::vector<std::string> args = r.args;
    bool missing = false;
    auto pack = take_option(args, "--pack", missing);
    auto now = take_option(args, "--now", missing);
    std::vector<std::filesystem::path> disks;
    while (auto disk = take_option(args, "--disk", missing)) {
        disks.push_back(r.cwd / *disk); // an absolute path stays as it is
    }
    if (missing || args.size() != 1 || (pack && !disks.empty())) {
        s.answer(r.client, control_failure("usage", import_usage));
        return;
    }
    if (now) {
        s.answer(r.client, control_failure("usage", "--now: a running player imports at its own "
                                                    "clock; leave --now out"));
        return;
    }
    if (!names_this_installation(s, r, args, import_usage)) {
        return;
    }
    std::optional<std::filesystem::path> pack_path;
    if (pack) {
        pack_path = r.cwd / *pack;
        if (!raw_file::open_read(*pack_path)) {
            s.answer(r.client, control_failure("unreadable_file", quoted_input(*pack)));
            return;
        }
    } else if (disks.empty()) {
        if (auto missing_line = missing_pack_line(s.session().state())) {
            s.answer(r.client, control_failure("import_failed", *missing_line, 1));
            return;
        }
    }
    const program& p = s.session().state();
    // One import at a time, whoever runs it: the window's load dialog may be open, or have one
    // half-way.
    if (s.busy() || p.import.holder != import_holder::none || p.import.input.is_open() ||
        p.import.output.is_open()) {
        s.answer(r.client, control_failure("import_failed",
                                           "the player is importing already; try again when it "
                                           "has finished",
                                           1));
        return;
    }
    s.start_work(std::make_unique<import_work>(s, r.client, pack_path, std::move(disks)));
}

} // namespace qorlum
