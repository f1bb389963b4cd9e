#!/usr/bin/env bash
# Builds a fuzz target with clang's libFuzzer (address and undefined-behaviour sanitizers) in
# build-fuzz/ and runs it. The regular build runs the same targets as short replay tests.
#   scripts/fuzz.sh [target|all] [seconds] [extra libFuzzer flags...]
# "all" builds every target and runs each in turn for the given seconds; it names the targets
# that did not build or found a crash (their logs in build-fuzz/logs/) and then ends non-zero.
# Crash inputs land in build-fuzz/crashes/<target>/; replay one with the regular build's
# program: build/fuzz/<target> <file>. Kept in fuzz/<folder>/crashes/<target>/ beside the
# target's source, make test replays it in every build.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-XmlParserFuzz}
seconds=${2:-60}
shift $(( $# > 2 ? 2 : $# ))
build=${FUZZ_BUILD_DIR:-build-fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ is not installed: the libFuzzer build needs it (scripts/install-deps.sh)" >&2
    exit 1
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
# Programs carry the sanitizer runtimes; a module linked with --no-undefined (the imaging
# engine, which the fuzz targets never load) takes the shared runtime to resolve against.
linkflags="-fsanitize=address,undefined"
moduleflags="-fsanitize=address,undefined -shared-libsan"
[ -n "${FUZZ_BUILT:-}" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$moduleflags" -DCMAKE_MODULE_LINKER_FLAGS="$moduleflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$linkflags" \
    -DAMBRELIS_FUZZ_ENGINE=libfuzzer -DAMBRELIS_BUILD_FUZZ=ON \
    -DAMBRELIS_BUILD_TESTS=OFF -DAMBRELIS_BUILD_BENCH=OFF -DAMBRELIS_WERROR=OFF >/dev/null
if [ "$target" = all ]; then
    targets=$(find fuzz -name '*Fuzz.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
    logs="$build/logs"
    mkdir -p "$logs"
    unbuilt=() crashed=()
    # Each target is built on its own, so one that does not build is named and the rest still run.
    for t in $targets; do
        if ! cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target "$t" >"$logs/$t.build" 2>&1; then
            echo "== $t does not build ($logs/$t.build):"
            grep -E 'FAILED:|error:|undefined' "$logs/$t.build" | head -n 20 || true
            unbuilt+=("$t")
        fi
    done
    for t in $targets; do
        [[ " ${unbuilt[*]} " == *" $t "* ]] && continue
        echo "== $t"
        status=0
        FUZZ_BUILT=1 "$0" "$t" "$seconds" "$@" >"$logs/$t.run" 2>&1 || status=$?
        grep -E '^(stat::|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written|Done )' "$logs/$t.run" || true
        if [ "$status" -ne 0 ]; then
            echo "== $t ended with status $status ($logs/$t.run)"
            crashed+=("$t")
        fi
    done
    echo "== did not build: ${unbuilt[*]:-none}; found a crash: ${crashed[*]:-none}"
    if [ ${#unbuilt[@]} -ne 0 ] || [ ${#crashed[@]} -ne 0 ]; then
        exit 1
    fi
    exit 0
fi
if [ -z "${FUZZ_BUILT:-}" ]; then
    cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target "$target"
fi

corpus="$build/corpus/$target"
crashes="$build/crashes/$target"
dict="$build/$target.dict"
mkdir -p "$corpus" "$crashes"
# The first run only writes the target's seeds and dictionary.
AMBRELIS_FUZZ_SEEDS_TO="$corpus" AMBRELIS_FUZZ_DICT_TO="$dict" "$build/fuzz/$target" -runs=0 "$corpus" >/dev/null 2>&1
exec "$build/fuzz/$target" "$corpus" -dict="$dict" -max_total_time="$seconds" \
    -artifact_prefix="$crashes/" -print_final_stats=1 "$@"
