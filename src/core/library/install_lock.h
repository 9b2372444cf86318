// `install_lock`: the one writer of an installation directory. Whoever writes the directory (the
// player, the tools that import or save, the installer) holds an exclusive lock on it for as
// long as it runs; readers take none.
//
// The lock is an open-file-description write lock (`F_OFD_SETLK`) on "qorlum.lock" in the
// directory, a file of mode 0600 opened for writing: only a user who may write the installation
// can take it, so another user who can merely read the directory cannot keep its player from
// starting. It goes with the process however that ends. The file names the holder for the
// refusal a second writer shows: its pid as decimal text on the first line and, for a holder
// other than a player, what it is on the second. On release the holder removes the file while
// still holding the lock; an acquirer checks, once it has the file's lock, that the name still
// leads to the file it locked, and starts over otherwise. A lock file others may open (as
// writers once made them, 0644) is replaced by a new one before it is locked.
//
// Where the file cannot be made (a read-only filesystem, or a directory we may not write in)
// the same lock is kept in our own runtime directory under a name from the directory's device
// and inode, and the holder is not writable: nothing it means to save there will be. A lock
// path that is not a regular file (a FIFO, a device, a link) is refused and left as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace qorlum {

inline constexpr const char* lock_file_name = "qorlum.lock";

// Who holds an installation: the refusal names it.
enum class lock_holder : std::uint8_t { player, command, installer };

struct lock_refusal {
    int holder_pid = -1; // the running writer's pid as its lock file says, -1 unknown
    int error = 0;       // errno when the directory or the lock file could not be used, else 0
    lock_holder holder = lock_holder::player; // what the holder's lock file says it is
    bool not_a_file = false; // the lock path names something other than a regular file
};

// Whether a refusal is a player's hold, the one a user can end by closing the player.
inline bool held_by_player(const lock_refusal& r) {
    return r.error == 0 && !r.not_a_file && r.holder == lock_holder::player;
}

class install_lock {
public:
    // The lock, or why not: another process holds it, or the file cannot be made.
    // `as` is what the holder is, for the refusals others are shown.
    static std::variant<install_lock, lock_refusal> acquire(const std::filesystem::path& dir,
                                                            lock_holder as = lock_holder::player);

    ~install_lock();
    install_lock(install_lock&& other) noexcept;
    install_lock& operator=(install_lock&& other) noexcept;
    install_lock(const install_lock&) = delete;
    install_lock& operator=(const install_lock&) = delete;

    // Whether the holder's file could be written: false where the directory is read-only, and
    // nothing the holder means to save there will be.
    bool writable() const { return writable_; }

private:
    install_lock(int fd, std::filesystem::path path, bool writable)
        : fd_(fd), path_(std::move(path)), writable_(writable) {}
    void release();

    int fd_ = -1;                // the locked file, -1 once let go
    std::filesystem::path path_; // in the installation, or in the runtime directory
    bool writable_ = false;      // the lock is the installation's own file
};

// "a player is running in DIR (pid N); close it first", "another qorlum-tool command (pid N) is
// writing in DIR; ...", or, when the lock cannot be taken, what failed and what to do, in one line.
std::string refusal_text(const std::filesystem::path& dir, const lock_refusal& r);

} // namespace qorlum
