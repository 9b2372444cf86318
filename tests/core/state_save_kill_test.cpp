// A save killed at any moment leaves "qorlum.dat" whole: a child process saves two different
// states in turn until it is killed at a random time; the file must then be one of the two.
#include "state/state_file.h"

#include "library_support.h"
#include "model/program.h"

#include <gtest/gtest.h>

#include <random>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qorlum {
namespace {

std::int32_t fixed_now() {
    return 1750000000;
}

TEST(state_save_killed, file_is_always_one_of_the_saved_states) {
    test::temp_dir dir;
    program first(dir.path(), fixed_now);
    program second(dir.path(), fixed_now);
    test::fill_program(first, 3, 1, 0, 1);
    test::fill_program(second, 48, 8, 6, 2); // a longer file, so a torn one would show
    const auto a = encode_state(first);
    const auto b = encode_state(second);
    ASSERT_TRUE(save_state(first));

    std::mt19937 rng(99);
    bool saw_second = false;
    for (int round = 0; round < 150; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                save_state(second);
                save_state(first);
            }
        }
        ::usleep(200 + rng() % 40000); // up to 40 ms: several saves even on a slow disk
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        auto on_disk = test::read_bytes(dir / state_file_name);
        ASSERT_TRUE(on_disk) << "round " << round;
        ASSERT_TRUE(*on_disk == a || *on_disk == b)
            << "round " << round << ": a file of " << on_disk->size() << " bytes";
        saw_second = saw_second || *on_disk == b;
        if (auto backup = test::read_bytes(dir / state_backup_name)) {
            ASSERT_TRUE(*backup == a || *backup == b) << "backup, round " << round;
        }

        program loaded(dir.path(), fixed_now);
        ASSERT_EQ(load_state(loaded), state_origin::file) << "round " << round;
        ASSERT_EQ(encode_state(loaded), *on_disk) << "round " << round;
    }
    // Only the child writes the second state: seeing it shows the kills met a saving child.
    EXPECT_TRUE(saw_second);
}

} // namespace
} // namespace qorlum
