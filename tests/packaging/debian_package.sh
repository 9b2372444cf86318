#!/usr/bin/env bash
# The Debian package as built from this build directory (its package files, then cpack into a
# directory of the test's), checked as a Debian administrator would:
# - the tree holds the programs, the launcher, both units, the sysusers and tmpfiles files,
#   README.Debian, the completion and the manual pages; bash-completion is recommended;
# - systemd-analyze verify passes the template unit, an instance of it and the user unit, and
#   systemd-analyze security --offline rates an instance at most 2.5 (the figure is printed);
# - the sysusers file, applied to a copy of this machine's users in a root of the test's, makes
#   the system user qorlum (home /var/lib/qorlum, no login) in the groups qorlum and audio; the
#   tmpfiles file makes /var/lib/qorlum;
# - lintian --pedantic -I finds nothing but the information tags listed below;
# - the user unit's own ExecStart line, run as systemd would run it, plays $QORLUM_DIR when it
#   is set, and the template's plays /var/lib/qorlum/NAME through --programme.
# Args: BUILD_DIR SOURCE_DIR. Exit 77 (skipped) when a tool it needs is missing.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
for needed in cpack dpkg-deb systemd-analyze systemd-sysusers systemd-tmpfiles lintian; do
    command -v "$needed" >/dev/null || { echo "no $needed (scripts/install-deps.sh installs it)"; exit 77; }
done
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/checks.bash"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
work="$(mktemp -d)"
player=""
trap '[ -z "$player" ] || kill "$player" 2>/dev/null; rm -rf "$work"' EXIT

# Information tags lintian may give, each for a reason of the package's own:
# - the help document lives in /usr/share/qorlum, since the player copies it into each
#   installation (it is the window's help, read beside the player);
# - the spelling check reads words out of compressed data inside the programs.
allowed_tags=(
    "package-contains-documentation-outside-usr-share-doc [usr/share/qorlum/qorlum.html]"
    "spelling-error-in-binary"
)
# A build without the release preset's hardening (the debug preset's sanitizers) lacks what
# lintian's hardening checks look for; programs_are_hardened checks the hardened build's.
if ! grep -q '^QORLUM_HARDENING:BOOL=ON' "$build/CMakeCache.txt"; then
    allowed_tags+=("hardening-no-bindnow" "hardening-no-fortify-functions" "hardening-no-pie"
        "hardening-no-relro")
fi

cmake --build "$build" --target package-files >/dev/null
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb="$(ls "$work"/cpack/qorlum_*.deb)"
root="$work/root"
dpkg-deb -x "$deb" "$root"
tree="$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')"

while read -r path; do
    grep -qxF "$path" <<<"$tree" || fail "the package has no $path"
done <<'EOF'
/usr/bin/qorlumr
/usr/bin/qorlum-tool
/usr/lib/qorlum/qorlumr
/usr/lib/qorlum/lumsetup
/usr/lib/systemd/system/qorlum-serve@.service
/usr/lib/systemd/system/qorlum-render@.service
/usr/lib/systemd/system/qorlum-render@.timer
/usr/share/doc/qorlum/examples/musiconhold.conf
/usr/share/doc/qorlum/examples/local_stream.conf.xml
/usr/lib/systemd/user/qorlum.service
/usr/lib/sysusers.d/qorlum.conf
/usr/lib/tmpfiles.d/qorlum.conf
/usr/share/doc/qorlum/README.Debian
/usr/share/doc/qorlum/copyright
/usr/share/bash-completion/completions/qorlum-tool
/usr/share/man/man1/qorlum-tool.1.gz
/usr/share/applications/qorlumr.desktop
EOF
recommends="$(dpkg-deb -f "$deb" Recommends)"
grep -q 'bash-completion' <<<"$recommends" || fail "bash-completion is not recommended: $recommends"

# verify runs the units' commands' checks on this machine: the template's tool is the one the
# package carries, where the package puts it under the test's root.
units="$work/units"
mkdir -p "$units"
for unit in qorlum-serve@.service qorlum-render@.service qorlum-render@.timer; do
    sed "s|/usr/bin/qorlum-tool|$root/usr/bin/qorlum-tool|g" \
        "$root/usr/lib/systemd/system/$unit" >"$units/$unit"
done
for unit in qorlum-serve@.service qorlum-serve@sales.service qorlum-render@sales.service \
    qorlum-render@sales.timer; do
    out="$(systemd-analyze verify --man=no "$units/$unit" 2>&1)" || fail "verify $unit: $out"
    [ -z "$out" ] || fail "verify $unit warns: $out"
done
mkdir -m 700 "$work/runtime"
out="$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user --man=no \
    "$root/usr/lib/systemd/user/qorlum.service" 2>&1)" || fail "verify the user unit: $out"

security="$(systemd-analyze security --offline=yes --root="$root" qorlum-serve@sales.service 2>&1 |
    sed -n 's/.*Overall exposure level for qorlum-serve@sales.service: \([0-9.]*\).*/\1/p')"
echo "systemd-analyze security qorlum-serve@sales.service: ${security:-none}"
if [ -z "$security" ] || ! awk -v s="$security" 'BEGIN { exit !(s <= 2.5) }'; then
    fail "the template's exposure is ${security:-not rated}, more than 2.5"
fi

# The system user, made in a copy of this machine's users.
mkdir -p "$root/etc"
cp /etc/passwd /etc/group "$root/etc/"
out="$(systemd-sysusers --root="$root" qorlum.conf 2>&1)" || fail "sysusers: $out"
IFS=: read -r _ _ _ _ _ home shell < <(grep '^qorlum:' "$root/etc/passwd") || fail "no user qorlum"
[ "${home:-}" = /var/lib/qorlum ] || fail "qorlum's home is ${home:-none}"
case "${shell:-}" in */nologin | */false) ;; *) fail "qorlum may log in (${shell:-no shell})" ;; esac
grep -q '^qorlum:' "$root/etc/group" || fail "no group qorlum"
grep -Eq '^audio:[^:]*:[^:]*:(.*,)?qorlum(,|$)' "$root/etc/group" || fail "qorlum is not in audio"
out="$(systemd-tmpfiles --root="$root" --create qorlum.conf 2>&1)" || fail "tmpfiles: $out"
[ "$(stat -c '%a %U' "$root/var/lib/qorlum" 2>/dev/null)" = "755 root" ] ||
    fail "tmpfiles made no /var/lib/qorlum 0755 root"

lintian_args=(--pedantic -I)
[ "$(id -u)" -ne 0 ] || lintian_args+=(--allow-root)
while read -r line; do
    [ -n "$line" ] || continue
    ok=0
    for tag in "${allowed_tags[@]}"; do
        [[ "$line" == "I: qorlum: $tag"* ]] && ok=1
    done
    [ "$ok" -eq 1 ] || fail "lintian: $line"
done < <(lintian "${lintian_args[@]}" "$deb" 2>&1)

# The units' ExecStart lines as systemd runs them: "$$" is a "$" for the shell, %h the home,
# %i the instance; ${QORLUM_DEVICE} comes from the unit's environment.
exec_start() {
    sed -n 's/^ExecStart=//p' "$1" | sed "s/\\\$\\\$/\$/g; s|%h|$HOME|g; s|%i|$2|g; \
        s|/usr/bin/qorlum-tool|$root/usr/bin/qorlum-tool|g"
}
tool="$root/usr/bin/qorlum-tool"
plays_in() { "$tool" status "$1" >/dev/null 2>&1; }
run_unit_line() { # LINE DIR ENV...: runs LINE, waits for a player in DIR, stops it
    local line="$1" dir="$2"
    shift 2
    env "$@" sh -c "exec $line" >"$work/unit.log" 2>&1 &
    player=$!
    if wait_for 60 plays_in "$dir"; then
        kill -TERM "$player"
        wait "$player" || fail "$line ended with $? on SIGTERM"
    else
        fail "$line plays no player in $dir: $(cat "$work/unit.log")"
        kill "$player" 2>/dev/null || true
    fi
    player=""
}
mkdir -p "$work/own"
run_unit_line "$(exec_start "$root/usr/lib/systemd/user/qorlum.service" '')" "$work/own" \
    QORLUM_DIR="$work/own"
mkdir -p "$work/programmes/sales"
run_unit_line "$(exec_start "$root/usr/lib/systemd/system/qorlum-serve@.service" sales |
    sed 's/\${QORLUM_DEVICE}/null/')" "$work/programmes/sales" \
    QORLUM_PROGRAMMES="$work/programmes"

[ "$fails" -eq 0 ] || exit 1
echo "the package's tree, units and lint are as they should be"
