#!/usr/bin/env bash
# live_output.sh through the native sound-server back end: sample for sample from the null
# sink's monitor, and the programme further on after the sink was unloaded and loaded again.
# Args: BUILD_DIR SOURCE_DIR.
QORLUM_LIVE_DEVICE=pulse:default exec bash "$2/tests/e2e/live_output.sh" "$@"
