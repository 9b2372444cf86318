// What the user keeps when an import is cut short: a process killed at any point of a replacing
// import, or an import stopped by a write that fails, leaves the installation saved before it
// playing every sound whole; and a damaged state file is said, kept and costs no audio file.
#include "disk_support.h"
#include "pack_support.h"

#include "import/disk_set.h"
#include "import/pack_import.h"
#include "library/staged_file.h"
#include "state/reclaim.h"
#include "state/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qorlum::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t fixed_now = 1'800'000'000;

enum class source { pack_file, disk };

struct programme {
    descriptor d;
    std::vector<pack_sound> sounds;
};

// Sounds with ids from `first_id` on; the first `messages` of them are messages, the rest
// background music.
programme make_programme(std::uint32_t first_id, const std::vector<std::size_t>& lengths,
                         std::size_t messages) {
    std::mt19937 rng(first_id);
    std::vector<pack_sound> sounds = wandering_sounds(rng, lengths);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        sounds[i].id = first_id + static_cast<std::uint32_t>(i);
    }
    return {awaiting(sounds, messages), std::move(sounds)};
}

// The programme saved before the import, and the one the import brings in its place.
const programme& old_programme() {
    static const programme p = make_programme(100, {9000, 12000, 3000}, 2);
    return p;
}
const programme& new_programme() {
    static const programme p = make_programme(200, {3000, 14000, 10000, 5000}, 3);
    return p;
}

// An installation directory and a drive A beside it.
class installation {
public:
    installation() {
        fs::create_directory(dir);
        fs::create_directory(drive);
    }

    std::unique_ptr<program> open() const {
        auto p = std::make_unique<program>(dir, [] { return fixed_now; });
        p->drives.directory[0] = drive;
        return p;
    }

    // The pack of `prog` where the import of `how` looks for it; `disks` > 1 splits it.
    void offer(source how, const programme& prog, int disks = 1, std::size_t disk = 0) const {
        if (how == source::pack_file) {
            write_file(dir / "audpck.qor", *build_pack(prog.d, prog.sounds));
            return;
        }
        const auto sounds = disk_sounds(prog.sounds);
        const auto cuts = even_cuts(sounds, disks);
        const auto set = lay_out_disk_set(prog.d, sounds, plan_by_cuts(sounds, cuts));
        ASSERT_TRUE(set.has_value());
        fs::remove_all(drive);
        fs::create_directory(drive);
        for (const disk_file& f : (*set)[disk]) {
            write_file(drive / f.name, f.bytes);
        }
    }

    // Imports a whole programme and saves it, as a finished load does.
    void install(source how, const programme& prog) const {
        offer(how, prog);
        auto p = open();
        load_state_to_write(*p);
        p->load_source.source_kind = how == source::pack_file ? source_pack_file : source_disk;
        ASSERT_TRUE(import_all(*p));
        ASSERT_TRUE(save_state(*p));
    }

    std::set<std::string> audio_files() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".aud") || name.ends_with(".tmp")) {
                out.insert(name);
            }
        }
        return out;
    }

    temp_dir root;
    fs::path dir = root.path() / "install";
    fs::path drive = root.path() / "drive";
};

// A fresh load of the installation finds exactly one of the programmes, every entry with its
// whole audio. Returns the index of the programme found, -1 when none.
int expect_whole(const installation& inst, const std::vector<const programme*>& allowed) {
    auto p = inst.open();
    load_state(*p);
    std::vector<std::pair<std::uint32_t, int>> entries; // id, slot
    for (const auto& e : p->messages.entries()) {
        entries.emplace_back(e.id, e.slot);
    }
    for (const auto& e : p->background_music.entries()) {
        entries.emplace_back(e.id, e.slot);
    }
    std::set<std::uint32_t> ids;
    for (const auto& [id, slot] : entries) {
        ids.insert(id);
    }
    for (std::size_t k = 0; k < allowed.size(); ++k) {
        std::set<std::uint32_t> want;
        for (const pack_sound& s : allowed[k]->sounds) {
            want.insert(s.id);
        }
        if (want != ids) {
            continue;
        }
        for (const auto& [id, slot] : entries) {
            const auto sound = std::find_if(allowed[k]->sounds.begin(), allowed[k]->sounds.end(),
                                            [id = id](const pack_sound& s) { return s.id == id; });
            EXPECT_TRUE(valid_slot(slot)) << "entry " << id << " has no audio";
            if (valid_slot(slot)) {
                EXPECT_EQ(read_file(p->store.path_of(slot)), bytes_of(sound->samples))
                    << "entry " << id << " in slot " << slot;
            }
        }
        return static_cast<int>(k);
    }
    ADD_FAILURE() << "the tables are neither programme's (" << ids.size() << " entries)";
    return -1;
}

// Runs `work` in a child process that ends with _exit(its result), as a process that is
// killed or stops keeps nothing of its memory; returns the exit code.
template <class Work> int in_child(Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(work());
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct source_case {
    const char* name;
    source how;
};

void PrintTo(const source_case& c, std::ostream* os) {
    *os << c.name;
}

constexpr source_case kSources[] = {{"pack_file", source::pack_file}, {"disk", source::disk}};

struct kill_case {
    const char* name;
    source how;
    bool saved_before_kill; // the player's idle save runs between two steps, then the kill
};

void PrintTo(const kill_case& c, std::ostream* os) {
    *os << c.name;
}

constexpr kill_case kKills[] = {
    {"pack_file", source::pack_file, false},
    {"disk", source::disk, false},
    {"pack_file_saved_midway", source::pack_file, true},
    {"disk_saved_midway", source::disk, true},
};

class killed_import : public testing::TestWithParam<kill_case> {};

// The import is killed after 0, 1, 2, ... steps, each time from the saved old programme and
// without clearing up after the kill before, until a run gets to its save.
TEST_P(killed_import, leaves_the_saved_programme_whole) {
    const source how = GetParam().how;
    const bool saved_before_kill = GetParam().saved_before_kill;
    installation inst;
    inst.install(how, old_programme());
    inst.offer(how, new_programme());
    constexpr int finished = 3;
    for (int steps = 0;; ++steps) {
        const int code = in_child([&] {
            auto p = inst.open();
            load_state_to_write(*p);
            p->load_source.source_kind = how == source::pack_file ? source_pack_file : source_disk;
            if (!begin_import(*p)) {
                return 1;
            }
            for (int n = 0; n < steps; ++n) {
                if (!import_step(*p)) {
                    return save_state(*p) ? finished : 2;
                }
            }
            if (saved_before_kill && !save_state(*p)) {
                return 2;
            }
            return 0; // killed here
        });
        ASSERT_TRUE(code == 0 || code == finished) << "after " << steps << " steps: " << code;
        const int found = expect_whole(inst, {&old_programme(), &new_programme()});
        ASSERT_EQ(found, code == finished ? 1 : 0) << "after " << steps << " steps";
        if (code == finished) {
            break;
        }
    }
    EXPECT_EQ(inst.audio_files().size(), new_programme().sounds.size())
        << "the old audio went with the save that dropped it, the killed runs' files were reused";
}

INSTANTIATE_TEST_SUITE_P(ways, killed_import, testing::ValuesIn(kKills),
                         [](const auto& info) { return std::string(info.param.name); });

struct write_fault_case {
    const char* name;
    source how;
    rlim_t file_size_limit; // bytes a file may hold
    int disks;              // the new programme's disks; the last one is loaded
};

void PrintTo(const write_fault_case& c, std::ostream* os) {
    *os << c.name;
}

// 1000 bytes stop the first sound; 8000 let the first (3000 samples) through and stop the
// second; a second disk loaded first stops while its piece is parked.
constexpr write_fault_case kWriteFaults[] = {
    {"pack_first_sound", source::pack_file, 1000, 1},
    {"pack_later_sound", source::pack_file, 8000, 1},
    {"disk_first_sound", source::disk, 1000, 1},
    {"disk_later_sound", source::disk, 8000, 1},
    {"disk_parked_piece", source::disk, 1000, 2},
};

class failed_write : public testing::TestWithParam<write_fault_case> {};

// A file size limit, as a full disk would, stops the import: the run is rolled back, the error
// is said, and the saved programme and every one of its audio files stay as they were.
TEST_P(failed_write, rolls_the_import_back) {
    const auto& c = GetParam();
    installation inst;
    inst.install(c.how, old_programme());
    const std::set<std::string> old_files = inst.audio_files();
    inst.offer(c.how, new_programme(), c.disks, static_cast<std::size_t>(c.disks - 1));

    enum : int { rolled_back = 0, not_applied, went_through, tables_differ, save_failed };
    const int code = in_child([&] {
        auto p = inst.open();
        load_state_to_write(*p);
        p->load_source.source_kind = c.how == source::pack_file ? source_pack_file : source_disk;
        const auto before = encode_state(*p);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.file_size_limit, c.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (!begin_import(*p)) {
            return not_applied;
        }
        while (import_step(*p)) {
        }
        if (p->import.error != pack_error::write_failed) {
            return went_through;
        }
        if (encode_state(*p) != before) {
            return tables_differ;
        }
        for (const partial_record& rec : p->parked.partial_ldlist) {
            if (rec.slot >= 0) {
                return tables_differ;
            }
        }
        // The player saves the state it was left with.
        return save_state(*p) ? rolled_back : save_failed;
    });
    EXPECT_EQ(code, rolled_back);
    EXPECT_EQ(expect_whole(inst, {&old_programme()}), 0);
    EXPECT_EQ(inst.audio_files(), old_files) << "the rolled back run left files behind";
    if (c.how == source::pack_file) {
        EXPECT_TRUE(fs::exists(inst.dir / "audpck.qor")) << "the pack stays for another try";
    }
}

INSTANTIATE_TEST_SUITE_P(limits, failed_write, testing::ValuesIn(kWriteFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A later disk that cannot be written costs only its own work: the sound an earlier disk
// parked is cut back and parked again, and the same disk loaded again completes the programme.
TEST(failed_write, keeps_what_an_earlier_disk_parked) {
    installation inst;
    inst.install(source::disk, old_programme());
    enum : int { ok = 0, nothing_parked, went_through, parked_work_lost, second_try_failed };
    const int code = in_child([&] {
        auto p = inst.open();
        load_state_to_write(*p);
        p->load_source.source_kind = source_disk;
        inst.offer(source::disk, new_programme(), 2, 0);
        if (!import_all(*p) || !save_state(*p) || p->parked.partial_ldlist[0].slot < 0) {
            return nothing_parked;
        }
        const partial_record parked = p->parked.partial_ldlist[0];
        const auto parked_file = p->store.path_of(parked.slot);
        const auto parked_bytes = read_file(parked_file);

        inst.offer(source::disk, new_programme(), 2, 1);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = parked_bytes.size() + 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        import_all(*p);
        if (p->import.error != pack_error::write_failed) {
            return went_through;
        }
        const partial_record& back = p->parked.partial_ldlist[0];
        if (back.slot != parked.slot || back.id != parked.id || !(back.state == parked.state) ||
            read_file(parked_file) != parked_bytes) {
            return parked_work_lost;
        }
        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (!import_all(*p) || p->import.error != pack_error::none || !save_state(*p)) {
            return second_try_failed;
        }
        return ok;
    });
    EXPECT_EQ(code, ok);
    EXPECT_EQ(expect_whole(inst, {&new_programme()}), 0);
}

class failed_save : public testing::TestWithParam<source_case> {};

// An import went well but its save cannot be written: the saved programme stays whole, since
// the save deletes what it gave up only once its file is in place.
TEST_P(failed_save, keeps_the_saved_programme_whole) {
    const source how = GetParam().how;
    installation inst;
    inst.install(how, old_programme());
    inst.offer(how, new_programme());
    auto p = inst.open();
    load_state_to_write(*p);
    p->load_source.source_kind = how == source::pack_file ? source_pack_file : source_disk;
    ASSERT_TRUE(import_all(*p));
    const fs::path blocked = per_process_name(inst.dir / state_temp_name);
    fs::create_directory(blocked); // in the way of the save's temporary file
    EXPECT_FALSE(save_state(*p));
    p.reset();
    fs::remove(blocked);
    EXPECT_EQ(expect_whole(inst, {&old_programme()}), 0);
}

INSTANTIATE_TEST_SUITE_P(sources, failed_save, testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

struct damage_case {
    const char* name;
    bool backup; // a good "qorlum.bak" lies beside the damaged file
};

void PrintTo(const damage_case& c, std::ostream* os) {
    *os << c.name;
}

constexpr damage_case kDamage[] = {{"with_backup", true}, {"without_backup", false}};

class damaged_state : public testing::TestWithParam<damage_case> {};

std::map<std::string, bytes> directory_contents(const fs::path& dir) {
    std::map<std::string, bytes> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out[e.path().filename().string()] = read_file(e.path());
    }
    return out;
}

// A damaged qorlum.dat is kept aside and said in one line; the backup is loaded when there is
// one, and without one no audio file of the lost programme is reused or deleted, also by the
// import and save that follow. Readers write nothing.
TEST_P(damaged_state, is_kept_said_and_costs_no_audio) {
    const auto& c = GetParam();
    installation inst;
    inst.install(source::pack_file, old_programme());
    const std::set<std::string> old_files = inst.audio_files();
    if (!c.backup) {
        fs::remove(inst.dir / state_backup_name);
    }
    bytes damaged = read_file(inst.dir / state_file_name);
    damaged.resize(100);
    write_file(inst.dir / state_file_name, damaged);

    const auto before = directory_contents(inst.dir);
    {
        auto reader = inst.open();
        load_state(*reader);
    }
    EXPECT_EQ(directory_contents(inst.dir), before) << "a reader wrote";

    auto p = inst.open();
    const state_load_report report = load_state_to_write(*p);
    EXPECT_TRUE(report.damaged);
    EXPECT_EQ(report.origin, c.backup ? state_origin::backup : state_origin::defaults);
    EXPECT_FALSE(report.message.empty());
    EXPECT_EQ(report.message.find('\n'), std::string::npos);
    EXPECT_EQ(read_file(inst.dir / state_damaged_name), damaged);
    if (c.backup) {
        p.reset();
        EXPECT_EQ(expect_whole(inst, {&old_programme()}), 0);
        return;
    }
    EXPECT_EQ(p->messages.count, 0);
    inst.offer(source::pack_file, new_programme());
    p->load_source.source_kind = source_pack_file;
    ASSERT_TRUE(import_all(*p));
    ASSERT_TRUE(save_state(*p));
    ASSERT_TRUE(save_state(*p));
    p.reset();
    EXPECT_EQ(expect_whole(inst, {&new_programme()}), 0);
    const std::set<std::string> now_files = inst.audio_files();
    for (const std::string& f : old_files) {
        EXPECT_TRUE(now_files.contains(f)) << f << " of the lost programme went";
        EXPECT_EQ(read_file(inst.dir / f), before.at(f)) << f << " was overwritten";
    }
    EXPECT_EQ(read_file(inst.dir / state_damaged_name), damaged) << "a save replaced it";
}

INSTANTIATE_TEST_SUITE_P(cases, damaged_state, testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qorlum::test
