# An installation for playing through a real sound server, shared by the live output test and
# scripts/measure-play.sh. Sourced; defines:
#
#   make_live_installation TOOL WORK   builds a pack in WORK and imports it into WORK/inst.
#   make_tone_installation TOOL        the same in the current directory with two steady tones
#                                      of one amplitude (a tune at 300 Hz, a message at 700 Hz).
#   live_server_start WORK             starts a sound server of the test's own (a test that
#                                      unloads or records its sink must not disturb others);
#                                      at exit every pid in the array `pids`, the server and
#                                      WORK go.
#
# Its programme never repeats itself within a minute (a slow sweep under two spoken
# messages), so a stretch of recording can be found in a rendering at one place only. Both
# messages are always eligible with an importance that makes every visit choose them, so the
# programme does not depend on the second the player starts at.

make_live_installation() {
    local tool=$1 work=$2
    (
        cd "$work" || exit 1
        espeak-ng -w hold.wav "Thank you for holding. Your call is important to us." &&
            espeak-ng -w busy.wav "All our lines are busy at the moment. Please stay on the line." &&
            sox -n -r 11025 -c 1 -b 16 sweep.wav synth 90 sine 150-900 vol 0.4 &&
            cat >manifest.json <<'JSON' &&
{
  "messages": [
    {"name": "Hold", "audio": "hold.wav", "importance": 95},
    {"name": "Busy", "audio": "busy.wav", "importance": 95}
  ],
  "background_music": [{"audio": "sweep.wav", "repeat_count": 1}]
}
JSON
            "$tool" pack build manifest.json -o audpck.qor >/dev/null &&
            mkdir -p inst &&
            "$tool" import inst --pack audpck.qor >/dev/null
    )
}

# The device volume the installation's on-hold level gives: level * 65535 / 100, the level
# capped at 100 as the wave output caps it.
make_tone_installation() {
    local tool=$1
    sox -n -r 11025 -c 1 tune.wav synth 6 sine 300 vol 0.5
    sox -n -r 11025 -c 1 hello.wav synth 2 sine 700 vol 0.5
    printf '%s\n' '{' \
        '  "messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],' \
        '  "background_music": [{"audio": "tune.wav", "repeat_count": 1}]' '}' >manifest.json
    "$tool" pack build manifest.json -o pack.qor >/dev/null
    mkdir inst
    "$tool" import inst --pack pack.qor >/dev/null
}

live_installation_volume() {
    local tool=$1 dir=$2 level
    level=$("$tool" state dump "$dir" | python3 -c 'import json,sys; print(json.load(sys.stdin)["settings"]["on_hold_level"])')
    [ "$level" -gt 100 ] && level=100
    echo $((level * 65535 / 100))
}

live_server_start() {
    live_work=$1
    pids=()
    unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
    # shellcheck source=/dev/null
    source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/sound-server.sh"
    trap live_server_cleanup EXIT
    sound_server_start
}

live_server_cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sound_server_stop
    rm -rf "$live_work"
}
