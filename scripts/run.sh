#!/usr/bin/env bash
# Starts Ambrelis from the build folder. Without a display it runs on Qt's
# offscreen platform so the library work still happens.
set -euo pipefail
BUILD_DIR=${1:-build}
export QT_MEDIA_BACKEND=${QT_MEDIA_BACKEND:-ffmpeg}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running on the offscreen platform."
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD_DIR/bin/ambrelis" "${@:2}"
