// import (its row in writing_commands.cpp): a pack imported as the load dialog runs it, one step at
// a time, then the state kept. In a running player the steps are taken one per idle pass between
// refills, so the programme goes on while the tables are replaced; offline they run to the end at
// once. The answer says the truth: exit 0 only when a pack was applied and every sound arrived; a
// pack that is missing, refused, stopped or short of sounds is exit 1, and one that is missing or
// refused leaves the installation as it was. The pack file given with --pack is the user's and is
// kept.
#include "control/writing_commands.h"

#include "import/import_driver.h"
#include "import/import_outcome.h"
#include "import/pack_import.h"
#include "library/raw_file.h"
#include "model/program.h"
#include "pack/pack_error.h"
#include "state/state_file.h"
#include "text/input_quote.h"

namespace qorlum {

namespace {

// One pack file, or the disks one after another as a user inserting them in that order into
// drive A within one session: each gets its own begin_import and steps, and after each that was
// applied the state is kept, as the load dialog's caller does.
class import_work final : public command_work {
public:
    import_work(command_runtime& rt, std::optional<std::filesystem::path> pack,
                std::vector<std::filesystem::path> disks, std::vector<std::string> disk_names)
        : rt_(rt), p_(rt.state()), import_(p_, import_holder::request), pack_(std::move(pack)),
          disks_(std::move(disks)), disk_names_(std::move(disk_names)),
          stored_source_(p_.load_source), stored_drive_(p_.drives.directory[0]) {
        p_.import.on_sound_complete = [this](const completed_sound& c) {
            sounds_.push_back({{"id", c.id}, {"length", c.length}, {"slot", c.slot}, {"ok", c.ok}});
            failed_sounds_ += c.ok ? 0 : 1;
        };
    }

    ~import_work() override {
        import_.stop(); // the player is ending in the middle of the import
        put_back();     // and the claim goes with the driver
    }

    bool step() override {
        if (import_.running()) {
            return import_.step() || ended_one();
        }
        return begin_next();
    }

private:
    // The pack file, or the next disk as if it were in drive A; false when nothing is left.
    bool begin_next() {
        if (disks_.empty()) {
            if (begun_) {
                return false;
            }
            // The pack given, or else the one the player would import (DIR's audpck.qor or the
            // stored load source's); the load source is the pack file for this run only, as when
            // the player imports its initial pack; the stored choice is kept.
            if (pack_) {
                p_.import.pack_path = *pack_;
            }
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
        return import_.begin() || ended_one();
    }

    // After one pack or disk: true while another disk is to come.
    bool ended_one() {
        const bool applied = import_.applied();
        if (!applied && refused_.empty()) {
            // Refused at the start or by the check of the whole pack: nothing changed.
            refused_ = disks_.empty() ? pack_refusal()
                                      : disk_names_[next_disk_] + ": " + refusal_reason(p_);
        }
        p_.load_source = stored_source_;
        if (applied) {
            applied_ = true;
            rt_.mark_changed();
            kept_ = rt_.keep() && kept_;
        }
        if (disks_.empty() || p_.import.error == pack_error::write_failed) {
            return finish(); // a disk rolled back by a fault would have the next hide why
        }
        ++next_disk_;
        return true;
    }

    std::string pack_refusal() const {
        const auto where = first_present(pack_places(p_));
        // A pack refused for what the installation holds is whole: inspecting it tells nothing.
        return (where ? quoted_input(where->string()) + ": " : std::string()) + refusal_reason(p_) +
               (refused_for_the_installation(p_)
                    ? ""
                    : "; qorlum-tool pack inspect shows what it holds");
    }

    bool finish() {
        put_back();
        std::optional<std::string> why;
        if (!applied_) {
            why = refused_;
        } else {
            why = shortfall(p_, failed_sounds_, kept_);
            if (!why && !refused_.empty()) {
                why = refused_;
            }
        }
        const std::string summary = std::to_string(sounds_.size()) + " sounds, " +
                                    std::to_string(p_.messages.count) + " messages";
        if (why) {
            rt_.log((applied_ ? "import stopped: " : "import refused: ") + *why);
            rt_.note_import((applied_ ? "stopped: " : "refused: ") + *why);
        } else {
            rt_.log("import done: " + summary);
            rt_.note_import("done: " + summary);
        }
        // Every sound's line, then the outcome: what arrived is worth knowing either way.
        std::string out;
        for (const auto& sound : sounds_) {
            out += sound.dump() + "\n";
        }
        command_answer a = why ? advised_failure(error_code::import_failed, *why) : success();
        a.out = std::move(out);
        a.fields["sounds"] = sounds_;
        if (applied_) {
            rt_.answer_once_saved([a] { return a; });
        } else {
            rt_.answer(a);
        }
        return false;
    }

    void put_back() {
        p_.import.pack_path.clear();
        p_.import.on_sound_complete = nullptr;
        p_.load_source = stored_source_;
        p_.drives.directory[0] = stored_drive_;
    }

    command_runtime& rt_;
    program& p_;
    import_driver import_;
    std::optional<std::filesystem::path> pack_;
    std::vector<std::filesystem::path> disks_;
    std::vector<std::string> disk_names_; // as given, for the refusal's line
    std::size_t next_disk_ = 0;
    load_source_block stored_source_;
    std::filesystem::path stored_drive_;
    nlohmann::json sounds_ = nlohmann::json::array();
    int failed_sounds_ = 0;
    std::string refused_;
    bool begun_ = false;
    bool applied_ = false;
    bool kept_ = true; // every keep after an applied disk wrote the state file
};

} // namespace

std::optional<command_answer> import_prepare(command_args& a) {
    if (a.has("--pack") || a.has("--disk")) {
        return std::nullopt;
    }
    // A fresh program's load reads only (its reclaim deletes nothing).
    program probe(a.path(a.words[0]));
    load_state(probe);
    if (auto missing = missing_pack_line(probe)) {
        return advised_failure(error_code::import_failed, *missing);
    }
    return std::nullopt;
}

void import_handler(command_runtime& rt, const command_args& a) {
    const auto pack = a.text("--pack");
    const std::vector<std::string> disk_names = a.all("--disk");
    std::optional<std::filesystem::path> pack_path;
    if (pack) {
        pack_path = a.path(*pack);
        if (!raw_file::open_read(*pack_path)) {
            rt.answer(failure(error_code::unreadable_file, quoted_input(*pack)));
            return;
        }
    } else if (disk_names.empty()) {
        if (auto missing_line = missing_pack_line(rt.state())) {
            rt.answer(advised_failure(error_code::import_failed, *missing_line));
            return;
        }
    }
    const program& p = rt.state();
    // One import at a time, whoever runs it: the window's load dialog may be open, or have one
    // half-way.
    if (rt.busy() || p.import.holder != import_holder::none || p.import.input.is_open() ||
        p.import.output.is_open()) {
        rt.answer(advised_failure(error_code::import_failed,
                                  "the player is importing already; try again when it has "
                                  "finished"));
        return;
    }
    std::vector<std::filesystem::path> disks;
    for (const std::string& disk : disk_names) {
        disks.push_back(a.path(disk));
    }
    rt.start_work(std::make_unique<import_work>(rt, pack_path, std::move(disks), disk_names));
}

} // namespace qorlum
