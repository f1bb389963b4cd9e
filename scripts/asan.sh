#!/usr/bin/env bash
# Builds the program, its helpers and every test program with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs the tests, the desktop tier included (its
# tests start the sanitized programs from build-asan/bin). Ends non-zero when a test fails or a
# sanitizer reports anything that tests/ubsan.supp does not suppress; each process's reports are in
# build-asan/asan/.
#   scripts/asan.sh [ctest -R regex]
# ASAN_BUILT=1 skips the build; ASAN_JOBS sets the build's and the run's parallelism (4);
# ASAN_LEAKS=1 checks for leaks at the end of each process (see below).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ASAN_BUILD_DIR:-build-asan}
jobs=${ASAN_JOBS:-4}

if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ is not installed: the sanitizer build needs it (scripts/install-deps.sh)" >&2
    exit 1
fi

# The undefined-behaviour checks stay recoverable in the code, so that tests/ubsan.supp can name
# the reports that come from the libraries' own headers; at run time the first report that is not
# suppressed ends the process (halt_on_error), as a memory error does. The sanitizers' runtimes are
# linked into the programs alone; the modules they load resolve their calls into them from there,
# so modules are linked without the check that every symbol is resolved (as in the ThreadSanitizer
# build).
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
linkflags="-fsanitize=address,undefined"
if [ -z "${ASAN_BUILT:-}" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$linkflags" \
        -DAMBRELIS_BUILD_TESTS=ON -DAMBRELIS_BUILD_BENCH=OFF -DAMBRELIS_BUILD_FUZZ=ON \
        -DAMBRELIS_MODULE_NO_UNDEFINED=OFF -DAMBRELIS_WERROR=OFF >/dev/null
    cmake --build "$build" -j "$jobs"
fi

reports="$PWD/$build/asan"
rm -rf "$reports"
mkdir -p "$reports"
# Every report goes to the process's own file (the programs the desktop tests start inherit these
# settings); the first one ends the process. Left out of the checks:
# - new_delete_type_mismatch: Qt WebEngine's Chromium frees some of its objects with a size other
#   than the one it allocated them with, on every page that closes; the check cannot be limited to
#   a library.
# - leaks, unless ASAN_LEAKS=1: at the end of a process the allocations of Qt, fontconfig and the
#   SANE and gphoto2 backends (unloaded by then, "<unknown module>") are reported with stacks that
#   end in those libraries, which no suppression can tell from ours, and a program the process
#   started and let run on keeps its process object until it ends (LibShell's LetRunOn). With
#   ASAN_LEAKS=1 they are reported and counted with the rest.
common="log_path=$reports/report print_stacktrace=1 abort_on_error=1 halt_on_error=1"
export ASAN_OPTIONS="$common detect_leaks=${ASAN_LEAKS:-0} new_delete_type_mismatch=0 \
detect_stack_use_after_return=0 check_initialization_order=1 strict_init_order=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="$common suppressions=$PWD/tests/ubsan.supp ${UBSAN_OPTIONS:-}"

status=0
regex=${1:-}
bash scripts/run-tests.sh "$build" "$jobs" --timeout 1800 ${regex:+-R "$regex"} || status=$?

found=$(grep -l -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$reports"/report.* 2>/dev/null || true)
if [ -n "$found" ]; then
    echo "== sanitizer reports (in $reports):"
    # shellcheck disable=SC2086
    grep -h -E '^SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' $found | sort | uniq -c | sort -rn
    status=1
fi
exit "$status"
