# Every outside library the project builds against. Installed by scripts/install-deps.sh.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Sql Test Network Multimedia MultimediaWidgets DBus
    OPTIONAL_COMPONENTS Concurrent PrintSupport)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG QUIET)
find_package(CURL REQUIRED)
find_package(ODBC REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2>=0.27)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp>=8.10)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil libswresample)
# Found for the features still to come; nothing links them yet, so a missing one must not stop
# the configuration of what is built.
pkg_check_modules(MEDIAINFO QUIET IMPORTED_TARGET libmediainfo)
pkg_check_modules(SANE QUIET IMPORTED_TARGET sane-backends)
pkg_check_modules(GPHOTO2 QUIET IMPORTED_TARGET libgphoto2)
pkg_check_modules(BURN QUIET IMPORTED_TARGET libburn-1 libisofs-1)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# Adaptive palettes with dithering for 256-colour thumbnails.
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
# The signature check of downloaded updates.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
# Test servers on 127.0.0.1.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
