/*
 * Generates random-walk sounds, sets up a program with a temporary installation and a drive A
 * directory, runs disk imports on it and compares the audio left behind with the generated
 * samples. The sounds feed both the descriptor that awaits them and the disk sounds; insert puts a
 * disk's files in the drive, load steps the import to its end, and expect_stored finds each result
 * through the program's tables. SetUp must come first, because the other fixture methods need its
 * paths and program.
 */
#include "disk_support.h"

#include "import/pack_import.h"
#include "library/raw_file.h"

namespace qorlum::test {

std::vector<pack_sound> wandering_sounds(std::mt19937& rng,
                                         const std::vector<std::size_t>& lengths) {
    std::vector<pack_sound> sounds;
    std::uint32_t id = 1000;
    for (std::size_t n : lengths) {
        pack_sound s{id++, {}};
        std::uniform_int_distribution<int> step(-6, 6);
        int x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The clamp keeps x within int8_t, so the cast below loses nothing: 118 with a step of
            // 5 gives 123 and is held at 120.
            x = std::clamp(x + step(rng), -120, 120);
            s.samples.push_back(static_cast<std::int8_t>(x));
        }
        sounds.push_back(std::move(s));
    }
    return sounds;
}

descriptor awaiting(const std::vector<pack_sound>& sounds, std::size_t messages) {
    descriptor d;
    d.messages.emplace();
    d.music.emplace();
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const auto length = static_cast<std::uint32_t>(sounds[i].samples.size());
        if (i < messages) {
            d.messages->messages.push_back(message(sounds[i].id, length));
        } else {
            d.music->background_music.push_back(music(sounds[i].id, length));
        }
    }
    return d;
}

std::vector<disk_sound> disk_sounds(const std::vector<pack_sound>& sounds) {
    std::vector<disk_sound> out;
    for (const pack_sound& s : sounds) {
        out.push_back(disk_sound_of(s));
    }
    return out;
}

void disk_fixture::SetUp() {
    root = std::make_unique<temp_dir>();
    install = root->path() / "install";
    drive = root->path() / "drive-a";
    std::filesystem::create_directories(drive);
    restart();
}

void disk_fixture::restart() {
    p.reset();
    std::filesystem::remove_all(install);
    std::filesystem::create_directories(install);
    // The clock lambda reads the fixture's now when called, so a test can move time by changing
    // that field.
    p = std::make_unique<program>(install, [this] { return now; });
    p->drives.directory[0] = drive;
    // SetUp creates only drive-a; this is just a path until a test makes the directory.
    p->drives.directory[1] = root->path() / "drive-b";
    p->load_source.source_kind = source_disk;
    p->load_source.source_drive = 0;
}

std::vector<std::string> disk_fixture::files_ending(const std::string& suffix) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(install)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(suffix)) {
            names.push_back(name);
        }
    }
    return names;
}

void disk_fixture::TearDown() {
    p.reset();
    root.reset();
}

void disk_fixture::insert(const disk_image& disk) {
    // Files of the previous disk must go, or those with other names would mix with the new disk's.
    std::filesystem::remove_all(drive);
    std::filesystem::create_directories(drive);
    for (const disk_file& f : disk) {
        write_file(drive / f.name, f.bytes);
    }
}

bool disk_fixture::load() {
    p->update_clock();
    if (!begin_import(*p)) {
        return false;
    }
    // Far more steps than any disk of these tests needs: a run that does not end is a fault.
    for (int steps = 0; import_step(*p); ++steps) {
        if (steps > 100000) {
            ADD_FAILURE() << "the import does not end";
            break;
        }
    }
    // True even if the import stopped on an error; that is left in p->import.error.
    return true;
}

void disk_fixture::load_all(const std::vector<disk_image>& disks,
                            const std::vector<std::size_t>& order) {
    // Indices count from 0, so {1, 0} loads the second disk first.
    for (std::size_t k : order) {
        insert(disks[k]);
        EXPECT_TRUE(load()) << "disk " << k + 1;
    }
}

namespace {

template <class T> std::optional<int> slot_of(const blklist<T>& table, const pack_sound& sound) {
    for (const T& e : table.entries()) {
        if (e.id == sound.id && e.length == sound.samples.size()) {
            return e.slot;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::int8_t>> disk_fixture::stored(const pack_sound& sound) const {
    auto slot = slot_of(p->messages, sound);
    // A message entry without audio still counts as found: its invalid slot ends in nullopt below,
    // and background music is not searched.
    if (!slot) {
        slot = slot_of(p->background_music, sound);
    }
    if (!slot || !valid_slot(*slot)) {
        return std::nullopt;
    }
    const bytes audio = read_file(p->store.path_of(*slot));
    return std::vector<std::int8_t>(audio.begin(), audio.end());
}

void disk_fixture::expect_stored(const std::vector<pack_sound>& sounds) const {
    for (const pack_sound& s : sounds) {
        const auto audio = stored(s);
        // ASSERT leaves this function before the empty optional is dereferenced, but the calling
        // test carries on.
        ASSERT_TRUE(audio.has_value()) << "sound " << s.id << " has no audio";
        EXPECT_TRUE(*audio == s.samples) << "sound " << s.id << " differs";
    }
}

} // namespace qorlum::test
