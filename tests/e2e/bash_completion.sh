#!/usr/bin/env bash
# The bash completion the build writes from the command table: sourcing it registers the
# function for qorlum-tool, and completing a line (COMP_WORDS as bash fills it) offers the
# commands, a command's verbs, a verb's options, the words an option's value lists (the
# importance levels among them), directories for DIR and files for a file, also after "--opt=",
# and for --device the sound devices of this machine. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
file="$build/tools/qorlum-tool.bash"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

[ -f "$file" ] || { echo "FAIL: the build left no $file"; exit 1; }
cmp -s "$file" <("$tool" --completion bash) || fail "the built file is not what --completion bash writes"
registered=$(bash -c 'source "$1"; complete -p qorlum-tool' bash "$file") ||
    fail "sourcing the completion registers nothing for qorlum-tool"
[[ $registered == *"-F _qorlum_tool qorlum-tool"* ]] || fail "registered: $registered"

mkdir -p inst shop/sub
touch talk.wav manifest.json

# WANT then the words of the line, the last the one being completed: the offers, sorted.
expect() {
    local want=$1
    shift
    local got
    got=$(PATH="$(dirname "$tool"):$PATH" bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
        _qorlum_tool
        printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' bash "$file" "$@")
    [ "${got% }" = "$want" ] || fail "[$*]: offered \"${got% }\", not \"$want\""
}

expect "state status" qorlum-tool sta
expect "add delete list" qorlum-tool message ""
expect "build inspect" qorlum-tool pack ""
expect "--name --now" qorlum-tool message add inst --n
expect "--help --json --watch" qorlum-tool status inst --
expect "11025 16000 8000" qorlum-tool render inst --rate ""
expect "11025 16000 8000" qorlum-tool render inst --rate = ""
expect "flac raw wav" qorlum-tool render inst --format ""
expect "alaw slin ulaw" qorlum-tool serve inst --format ""
expect "inst" qorlum-tool status in
expect "shop" qorlum-tool status sh
expect "talk.wav" qorlum-tool message add inst ta
expect "talk.wav" qorlum-tool message add --name Shop inst ta
expect "manifest.json" qorlum-tool pack build ma
expect "talk.wav" qorlum-tool render inst --out ta
expect "talk.wav" qorlum-tool render inst --out = ta
expect "high low normal very-high very-low" qorlum-tool edit inst --importance ""
expect "very-high very-low" qorlum-tool edit inst --importance = v
# The devices offered are ALSA's, as aplay -L names its PCMs, "default" among them.
offered() {
    PATH="$(dirname "$tool"):$PATH" bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
        _qorlum_tool
        printf "%s\n" "${COMPREPLY[@]}"' bash "$file" "$@"
}
for line in "play inst --device" "settings inst --device" "record inst --device"; do
    # shellcheck disable=SC2086
    devices=$(offered qorlum-tool $line "")
    grep -qx default <<<"$devices" || fail "[$line]: no default among: $devices"
    lister=aplay
    [[ $line == record* ]] && lister=arecord
    while read -r name; do
        [ -z "$name" ] || "$lister" -L 2>/dev/null | grep -qx "$name" || fail "[$line]: $name is no PCM"
    done <<<"$devices"
done
expect "--completion" qorlum-tool --comp
expect "bash" qorlum-tool --completion ""
# After "--" a word is a word, even one that starts with a dash.
expect "" qorlum-tool status inst -- --w

if [ "$fails" -ne 0 ]; then
    echo "$fails check(s) failed"
    exit 1
fi
echo "the completion offers what the table holds"
