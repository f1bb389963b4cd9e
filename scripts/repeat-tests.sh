#!/usr/bin/env bash
# Runs a selection of the tests ROUNDS times to find those that fail only now and then, and names
# each test that failed with how often. $1: the build folder; $2: the rounds; $3: how many tests
# run at once (1: each test alone); further arguments pick the tests as ctest takes them.
#   scripts/repeat-tests.sh build 20 1 -R AfterARestart     # one test, 20 times alone
#   scripts/repeat-tests.sh build 5 8 -L desktop            # the desktop tier five times
# The tests run as make test runs them (offscreen, a screen for each test at once); each round's
# output goes to BUILD/artifacts/repeat/round-N.log. Ends non-zero when any test failed.
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=$2
jobs=$3
out=$build/artifacts/repeat
mkdir -p "$out"
cat >"$out/screens.json" <<JSON
{"version": {"major": 1, "minor": 0}, "local": [{"screens": [{"id": "0", "slots": $jobs}]}]}
JSON
cd "$build"
declare -A failures=()
for ((round = 1; round <= rounds; ++round)); do
    log=$out/round-$round.log
    rm -f Testing/Temporary/LastTestsFailed.log
    if QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg ctest --output-on-failure -j "$jobs" \
        --resource-spec-file "$out/screens.json" --timeout 600 "${@:4}" >"$log" 2>&1; then
        echo "round $round: $(grep -o '[0-9]* tests failed out of [0-9]*' "$log" || echo "no tests")"
        continue
    fi
    failed=()
    if [[ -f Testing/Temporary/LastTestsFailed.log ]]; then
        mapfile -t failed < <(sed 's/^[0-9]*://' Testing/Temporary/LastTestsFailed.log)
    fi
    if ((${#failed[@]} == 0)); then
        failed=("(ctest itself: see $log)")
    fi
    for test in "${failed[@]}"; do
        failures[$test]=$((${failures[$test]:-0} + 1))
    done
    echo "round $round: failed ${failed[*]} (output: $log)"
done
if ((${#failures[@]} == 0)); then
    echo "Every test passed in each of the $rounds rounds."
    exit 0
fi
echo "Failures in $rounds rounds:"
for test in "${!failures[@]}"; do
    echo "  ${failures[$test]}  $test"
done | sort -k2
exit 1
