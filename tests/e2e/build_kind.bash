# What kind of build an end-to-end test runs, for the tests that time the player. Sourced;
# defines:
#
#   strict_timing BUILD_DIR   true for an optimised build without the sanitizers, which is held
#                             to the real-time figures a shipped player must meet (a watchdog
#                             pinged every half second, no gap longer than a buffer). A debug
#                             or sanitizer build runs several times slower, and on a loaded
#                             machine it is held to generous bounds only: it must still get
#                             there, not in time.
#
# QORLUM_STRICT_TIMING=1 or 0 in the environment decides it instead, to try either figure on
# any build.

strict_timing() {
    case "${QORLUM_STRICT_TIMING:-}" in
    1) return 0 ;;
    0) return 1 ;;
    esac
    local cache="$1/CMakeCache.txt"
    grep -qE '^CMAKE_BUILD_TYPE:[A-Z]+=(Release|RelWithDebInfo|MinSizeRel)$' "$cache" &&
        ! grep -qiE '^QORLUM_SANITIZE:[A-Z]+=(ON|TRUE|YES|1)$' "$cache"
}
