/* A slow disk under one file, preloaded into a program (LD_PRELOAD): reads of a file named
 * QORLUM_SLOW_NAME (its base name) take as long as QORLUM_SLOW_RATE bytes a second allows,
 * the way a floppy or a busy network share holds up whoever reads it. Other files are read at
 * full speed. Built by the test that uses it: cc -shared -fPIC -o slow.so slow_pack_read.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static char slow_fds[4096];

static int is_slow_path(const char* path) {
    const char* name = getenv("QORLUM_SLOW_NAME");
    const char* base = strrchr(path, '/');
    return name && strcmp(base ? base + 1 : path, name) == 0;
}

static void note_open(int fd, const char* path) {
    if (fd >= 0 && fd < (int)sizeof slow_fds) {
        slow_fds[fd] = (char)is_slow_path(path);
    }
}

static void hold_up(int fd, ssize_t got) {
    const char* rate = getenv("QORLUM_SLOW_RATE");
    if (got <= 0 || fd < 0 || fd >= (int)sizeof slow_fds || !slow_fds[fd] || !rate) {
        return;
    }
    const double seconds = (double)got / atof(rate);
    struct timespec t = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    nanosleep(&t, NULL);
}

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*pread_fn)(int, void*, size_t, off_t);

#define NEXT(name, type) \
    static type next_##name; \
    if (!next_##name) next_##name = (type)dlsym(RTLD_NEXT, #name)

int open(const char* path, int flags, ...) {
    NEXT(open, open_fn);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    const int fd = next_open(path, flags, mode);
    note_open(fd, path);
    return fd;
}

int open64(const char* path, int flags, ...) {
    NEXT(open64, open_fn);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    const int fd = next_open64(path, flags, mode);
    note_open(fd, path);
    return fd;
}

int openat(int dir, const char* path, int flags, ...) {
    NEXT(openat, openat_fn);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    const int fd = next_openat(dir, path, flags, mode);
    note_open(fd, path);
    return fd;
}

ssize_t read(int fd, void* buf, size_t n) {
    NEXT(read, read_fn);
    const ssize_t got = next_read(fd, buf, n);
    hold_up(fd, got);
    return got;
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    NEXT(pread, pread_fn);
    const ssize_t got = next_pread(fd, buf, n, at);
    hold_up(fd, got);
    return got;
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
    NEXT(pread64, pread_fn);
    const ssize_t got = next_pread64(fd, buf, n, at);
    hold_up(fd, got);
    return got;
}
