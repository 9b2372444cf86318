# A private PulseAudio server for the end-to-end tests and the measurements, sourced by
# scripts/test.sh (and by scripts/measure-play.sh). It defines two functions:
#
#   sound_server_start  starts the server with a null sink "qorlum_sink" at 11025 Hz, 16-bit
#                       mono and a capture source "qorlum_source" fed from the FIFO
#                       $QORLUM_SOURCE_FIFO (same format), both the defaults, and exports what
#                       clients need to reach it through ALSA; the sink's programme is recorded
#                       from "qorlum_sink.monitor";
#   sound_server_stop   ends the server it started and removes its directory;
#   sound_server_kill   kills the server (SIGKILL) and leaves its directory, so that
#   sound_server_revive starts it again on the same address: a client that lost it finds it
#                       back where it was.
#
# Clients reach the server through PULSE_SERVER; ALSA's "default" PCM goes to it through the
# pulse plugin (libasound2-plugins), configured by an extra file named in ALSA_CONFIG_PATH after
# the system's own configuration. The server keeps its state in its own HOME and
# XDG_RUNTIME_DIR under QORLUM_SOUND_DIR, so a desktop's server and settings are left alone.
#
# Exported while it runs: QORLUM_SOUND_DIR, QORLUM_SINK (sink name), QORLUM_SINK_ARGS (its
# module arguments, to load it again), QORLUM_SOURCE_FIFO, PULSE_SERVER, ALSA_CONFIG_PATH.

QORLUM_SINK_NAME=qorlum_sink

sound_server__pactl() {
    HOME="$QORLUM_SOUND_DIR/home" XDG_RUNTIME_DIR="$QORLUM_SOUND_DIR/run" pactl "$@"
}

QORLUM_SINK_ARGS_DEFAULT="sink_name=$QORLUM_SINK_NAME rate=11025 format=s16le channels=1 norewinds=1"

# Starts pulseaudio in $QORLUM_SOUND_DIR and waits until it answers.
sound_server__launch() {
    local dir="$QORLUM_SOUND_DIR" sink_args="$QORLUM_SINK_ARGS_DEFAULT"
    # The pipe source makes its FIFO afresh and refuses one that a killed server left.
    rm -f "$dir/source.fifo"
    # A server started as root runs in user mode here: it has its own runtime directory and
    # home, stays up while idle, and loads only the modules below (-n: no default script).
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" \
        pulseaudio --system=false --daemonize=no --exit-idle-time=-1 -n \
        --disallow-exit --log-target=file:"$dir/pulse.log" \
        -L "module-native-protocol-unix" \
        -L "module-null-sink $sink_args" \
        -L "module-pipe-source source_name=qorlum_source file=$dir/source.fifo rate=11025 format=s16le channels=1" \
        </dev/null >>"$dir/pulse.log" 2>&1 &
    QORLUM_SOUND_PID=$!
    export QORLUM_SOUND_PID

    local i
    for i in $(seq 1 100); do
        if sound_server__pactl info >/dev/null 2>&1; then
            break
        fi
        if ! kill -0 "$QORLUM_SOUND_PID" 2>/dev/null; then
            echo "sound server: pulseaudio ended at start, see $dir/pulse.log" >&2
            cat "$dir/pulse.log" >&2
            return 1
        fi
        sleep 0.1
    done
    if ! sound_server__pactl info >/dev/null 2>&1; then
        echo "sound server: no answer from pulseaudio" >&2
        return 1
    fi
    sound_server__pactl set-default-sink "$QORLUM_SINK_NAME"
    sound_server__pactl set-default-source qorlum_source
}

sound_server_kill() {
    if [ -n "${QORLUM_SOUND_PID:-}" ]; then
        kill -KILL "$QORLUM_SOUND_PID" 2>/dev/null || true
        wait "$QORLUM_SOUND_PID" 2>/dev/null || true
        unset QORLUM_SOUND_PID
    fi
}

sound_server_revive() {
    [ -n "${QORLUM_SOUND_DIR:-}" ] && [ -d "$QORLUM_SOUND_DIR" ] || {
        echo "sound server: nothing to revive (sound_server_start first)" >&2
        return 1
    }
    sound_server__launch
}

sound_server_start() {
    if [ -n "${QORLUM_SOUND_PID:-}" ] && kill -0 "$QORLUM_SOUND_PID" 2>/dev/null; then
        return 0
    fi
    local dir
    dir="$(mktemp -d "${TMPDIR:-/tmp}/qorlum-sound.XXXXXX")" || return 1
    mkdir -p "$dir/home" "$dir/run" "$dir/home/.config/pulse"
    chmod 700 "$dir/run"
    # No autospawn: a client that cannot reach this server must fail, not start another one.
    printf 'autospawn = no\n' >"$dir/home/.config/pulse/client.conf"

    export QORLUM_SOUND_DIR="$dir"
    export PULSE_SERVER="unix:$dir/run/pulse/native"
    export PULSE_CLIENTCONFIG="$dir/home/.config/pulse/client.conf"
    sound_server__launch || return 1

    cat >"$dir/asound.conf" <<'EOF'
pcm.!default {
    type pulse
    hint {
        show on
        description "Qor Lumora test sound server"
    }
}
ctl.!default {
    type pulse
}
EOF
    local system_conf=/usr/share/alsa/alsa.conf
    export ALSA_CONFIG_PATH="$system_conf:$dir/asound.conf"
    export QORLUM_SINK="$QORLUM_SINK_NAME" QORLUM_SINK_ARGS="$QORLUM_SINK_ARGS_DEFAULT"
    export QORLUM_SOURCE_FIFO="$dir/source.fifo"
}

sound_server_stop() {
    if [ -n "${QORLUM_SOUND_PID:-}" ]; then
        # Callers run with `set -e`: the server's exit status on SIGTERM is no failure here.
        kill "$QORLUM_SOUND_PID" 2>/dev/null || true
        wait "$QORLUM_SOUND_PID" 2>/dev/null || true
        unset QORLUM_SOUND_PID
    fi
    if [ -n "${QORLUM_SOUND_DIR:-}" ] && [ -d "$QORLUM_SOUND_DIR" ]; then
        rm -rf "$QORLUM_SOUND_DIR"
    fi
    unset QORLUM_SOUND_DIR PULSE_SERVER PULSE_CLIENTCONFIG ALSA_CONFIG_PATH QORLUM_SINK \
        QORLUM_SINK_ARGS QORLUM_SOURCE_FIFO
    return 0
}
