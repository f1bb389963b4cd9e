#!/usr/bin/env bash
# Runs every test with ctest in the build folder $1 on $2 cores. The desktop tier's tests mostly
# wait on their X servers (half a core each at most), so they do not take a whole core's place:
# there is a screen for every core, they start first, and ctest runs half as many tests again as
# there are cores. Further arguments go to ctest (a later --timeout overrides the one here).
set -euo pipefail
build=$1
jobs=$2
screens=$jobs
cd "$build"
cat > screens.json <<JSON
{"version": {"major": 1, "minor": 0}, "local": [{"screens": [{"id": "0", "slots": $screens}]}]}
JSON
QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg ctest --output-on-failure -j $((jobs + (jobs + 1) / 2)) \
    --resource-spec-file screens.json --timeout 600 "${@:3}"
