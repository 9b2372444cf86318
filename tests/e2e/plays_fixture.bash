# An installation whose programme is many short plays (two spoken words a second apart over a
# short tone), for the tests of the as-run log. Sourced; defines:
#
#   make_plays_installation TOOL WORK   builds a pack in WORK and imports it into WORK/inst.

make_plays_installation() {
    local tool=$1 work=$2
    (
        cd "$work" || exit 1
        espeak-ng -w one.wav "One." &&
            espeak-ng -w two.wav "Two." &&
            sox -n -r 11025 -c 1 -b 16 tone.wav synth 3 sine 300 vol 0.3 &&
            cat >plays.json <<'JSON' &&
{
  "pack_info": {"note": "Winter programme"},
  "messages": [
    {"name": "One", "audio": "one.wav", "importance": 95},
    {"name": "Two", "audio": "two.wav", "importance": 95}
  ],
  "background_music": [{"audio": "tone.wav", "repeat_count": 1}]
}
JSON
            "$tool" pack build plays.json -o plays.qor >/dev/null &&
            mkdir -p inst &&
            "$tool" import inst --pack plays.qor >/dev/null
    )
}
