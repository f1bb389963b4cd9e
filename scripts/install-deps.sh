#!/usr/bin/env bash
# Installs the Debian packages Ambrelis needs to build, test and run.
# Idempotent: when every package is present it does nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-multimedia-dev libqt6opengl6-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-image-formats-plugins libgl1-mesa-dev
  libsqlite3-dev sqlite3 zlib1g-dev libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev libtiff-dev
  libwebp-dev libheif-dev libexiv2-dev exiv2 libvips-dev libvips-tools libraw-dev libimagequant-dev
  libmediainfo-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  libcurl4-gnutls-dev libsane-dev libgphoto2-dev libburn-dev libisofs-dev
  unixodbc-dev tdsodbc libsqliteodbc libsecret-1-dev libpoppler-cpp-dev libcpp-httplib-dev
  qt6-webengine-dev qt6-pdf-dev libjs-leaflet
  libgtest-dev libgmock-dev libbenchmark-dev
  cups-daemon cups-client
  rsync libgpod-dev libssl-dev openssl python3-aiosmtpd python3-dbus python3-gi desktop-file-utils libsodium-dev minisign libudev-dev gphoto2
  clang-format
  xvfb xauth imagemagick libimage-exiftool-perl exiftran exiv2 libvips-tools ffmpeg xorriso genisoimage poppler-utils
  clang lld libclang-rt-14-dev
  locales
  xdg-utils libjpeg-turbo-progs
  libxcb1-dev xdotool openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
