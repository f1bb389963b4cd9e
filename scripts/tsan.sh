#!/usr/bin/env bash
# Builds the concurrency tests with clang's ThreadSanitizer in build-tsan/ and runs them: the
# library shared by two computers, the background workers, the device workers and the background
# saves. Ends non-zero when a test fails or ThreadSanitizer reports anything that
# tests/tsan.supp does not suppress; each process's reports are in build-tsan/tsan/.
#   scripts/tsan.sh [ctest -R regex]
# TSAN_BUILT=1 skips the build; TSAN_JOBS sets the build's and the run's parallelism (4); TSAN_SCANNER=1 runs
# the suites that scan through SANE's test backend instead (see below).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TSAN_BUILD_DIR:-build-tsan}
jobs=${TSAN_JOBS:-4}

if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ is not installed: the ThreadSanitizer build needs it (scripts/install-deps.sh)" >&2
    exit 1
fi

# The programs whose tests run here: the shared library and the background work (the whole
# program's tests), the contact sheet's thumbnail server with its window, the device layers and
# the device windows.
library_programs="amlibrary_library_tests ammain_tests amprint_sheets_tests"
device_programs="platform_camera_tests platform_scanner_tests amdevices_capture_tests amdevices_device_tests
    amdevices_deviceview_tests amdevices_import_tests amdevices_player_tests amdevices_sync_tests"
# Of the first, only these suites: two computers or two instances on one library, the workers of
# the main window, the album view's loads and saves in the background, and the sheet server's
# request threads, which read thumbnails through the window's thread.
library_suites="LibraryContainerTest TwoComputers.* AutoRotateTest TwoInstancesTest AlbumViewSharingTest
    AlbumViewLoadTest AlbumViewBackgroundTest ThumbViewThreadTest ImageCRCThreadTest ScanTaskTest PicDirScanTest
    ShellChangeNotifierTest IdleWorkersTest ServedSheet SheetWindowTest"

# The sanitizer's runtime is linked into the programs; the modules they load resolve their calls
# into it from there, so modules are linked without the check that every symbol is resolved.
# Every program also gets the clone that lets QProcess start programs under the sanitizer
# (tests/common/TsanVforkClone.c).
flags="-fsanitize=thread -fno-omit-frame-pointer"
linkflags="-fsanitize=thread $PWD/$build/TsanVforkClone.o"
if [ -z "${TSAN_BUILT:-}" ]; then
    mkdir -p "$build"
    clang -c -O1 tests/common/TsanVforkClone.c -o "$build/TsanVforkClone.o"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$linkflags" -DCMAKE_SHARED_LINKER_FLAGS="$linkflags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$linkflags" \
        -DAMBRELIS_BUILD_TESTS=ON -DAMBRELIS_BUILD_BENCH=OFF -DAMBRELIS_BUILD_FUZZ=OFF \
        -DAMBRELIS_MODULE_NO_UNDEFINED=OFF -DAMBRELIS_WERROR=OFF >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$build" -j "$jobs" --target $library_programs $device_programs
fi

regex=${1:-}
if [ -z "$regex" ]; then
    suites=$library_suites
    for p in $device_programs; do
        suites="$suites $(QT_QPA_PLATFORM=offscreen "$build/tests/$p" --gtest_list_tests | sed -n 's/^\([A-Za-z0-9_]*\)\.$/\1/p')"
    done
    regex="^($(
        set -f
        echo $suites | tr ' ' '|'
    ))\$"
fi

reports="$PWD/$build/tsan"
rm -rf "$reports"
mkdir -p "$reports"
# Every report goes to the process's own file; a process that reported ends with status 66.
# The libraries below us are not built with the sanitizer: it sees none of their own memory
# accesses, so the ones their calls of malloc, free or memcpy make are not judged either
# (ignore_noninstrumented_modules). libgomp's barriers are futexes the sanitizer cannot see: one OpenMP thread keeps them idle.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp log_path=$reports/report halt_on_error=0 second_deadlock_stack=1 history_size=4 ignore_noninstrumented_modules=1 ${TSAN_OPTIONS:-}"
export OMP_NUM_THREADS=1
# Left out: the suites that scan through SANE's test backend. When a page or a feed ends (or is
# cancelled) the backend stops its own reader thread, which is inside the library in the middle of
# a call the sanitizer intercepts with its ignores on; the sanitizer then reports the thread as
# finished with ignores enabled and ends the process, about one run in eight, whatever the test
# does. There is no suppression for that report. These suites run under the sanitizer with
# TSAN_SCANNER=1 instead, where that report alone is told apart from the rest.
scanner_suites="SaneScannerTest|ScanCaptureTest|SlowScanTest|CaptureDevicesTest"
excluded="^($scanner_suites)\$"
status=0
if [ -n "${TSAN_SCANNER:-}" ]; then
    # The tests themselves pass in the ordinary build; here only the sanitizer's findings count.
    QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg ctest --test-dir "$build" -R "^($scanner_suites)\$" \
        -j "$jobs" --output-on-failure --timeout 1800 || true
    echo "== the backend's reader threads reported as finished with ignores enabled:" \
        "$(grep -l 'finished with ignores enabled' "$reports"/report.* 2>/dev/null | wc -l)"
else
    QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg ctest --test-dir "$build" -R "$regex" -E "$excluded" \
        -j "$jobs" --output-on-failure --timeout 1800 || status=$?
fi

found=$(grep -l 'WARNING: ThreadSanitizer' "$reports"/report.* 2>/dev/null || true)
if [ -n "$found" ]; then
    echo "== ThreadSanitizer reports (in $reports):"
    # shellcheck disable=SC2086
    grep -h '^SUMMARY: ThreadSanitizer' $found | sort | uniq -c | sort -rn
    status=1
fi
exit "$status"
