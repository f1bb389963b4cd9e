#!/usr/bin/env bash
# Runs every benchmark program that the build produced.
set -euo pipefail
BUILD_DIR=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for b in "$BUILD_DIR"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  case "$b" in *.so) continue ;; esac # libraries the programs load, not programs
  echo "== $(basename "$b")"
  "$b"
done
