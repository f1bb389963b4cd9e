#!/usr/bin/env bash
# Runs every test with ctest in the build folder $1 on $2 cores. The desktop tier's tests mostly
# wait on their X servers, so they do not take a core's place: they get one screen for every two
# cores (at least one), start first, and run beside as many other tests as there are cores.
set -euo pipefail
build=$1
jobs=$2
screens=$(((jobs + 1) / 2))
cd "$build"
cat > screens.json <<JSON
{"version": {"major": 1, "minor": 0}, "local": [{"screens": [{"id": "0", "slots": $screens}]}]}
JSON
QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg ctest --output-on-failure -j $((jobs + screens)) \
    --resource-spec-file screens.json --timeout 600
