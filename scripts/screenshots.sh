#!/usr/bin/env bash
# Takes the screenshots of docs/screenshots again with the build in folder $1 on $2 cores: the
# desktop tier's pictures and menu-walk tables (docs/screenshots/desktop), then the windows the
# tests photograph when a variable names a folder. Those run under Xvfb on the real window system,
# each test program with only them: ctest would run them offscreen. `make test` writes the
# desktop tier's pictures below the build folder and leaves docs/ as it is.
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=$2
scripts=$(cd "$(dirname "$0")" && pwd)
docs=$(dirname "$scripts")/docs/screenshots
failed=()

AMBRELIS_DESKTOP_SCREENSHOTS=$docs/desktop TESTS_MAY_CHANGE=docs/screenshots \
    bash "$scripts/run-tests.sh" "$build" "$jobs" -L desktop || failed+=("the desktop tier")

# shoot SCREEN FILTER VARIABLE...: runs each test program that has tests the filter picks, with
# only them, on an X server of its own with a screen of that size, each variable naming docs.
shoot() {
    local screen=$1 filter=$2
    local env=(QT_QPA_PLATFORM=xcb QT_MEDIA_BACKEND=ffmpeg)
    for variable in "${@:3}"; do
        env+=("$variable=$docs")
    done
    for program in "$build"/tests/*_tests; do
        local name listed
        name=$(basename "$program")
        if ! listed=$(QT_QPA_PLATFORM=offscreen "$program" --gtest_list_tests --gtest_filter="$filter"); then
            failed+=("$name (listing its tests)")
        elif [[ $name != desktop_tests && $listed == *$'\n  '* ]]; then
            echo "$name: $filter"
            env "${env[@]}" xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" "$program" \
                --gtest_filter="$filter" --gtest_brief=1 || failed+=("$name")
        fi
    done
}
# The screen saver's program test keeps the pictures of its runs too. The photographing tests
# come next; those that run their program again under Xvfb, or keep a picture only below the
# build folder, are left out.
shoot 1280x800 '*Screenshot*:ScnSaverProgramTest.*-*.Photographs*:*UnderXvfb*:*InsideXvfb*:*KeptAsAnArtifact*' \
    AMBRELIS_DIALOG_SCREENSHOTS AMBRELIS_DEST_SCREENSHOTS AMBRELIS_SLIDES_SCREENSHOTS AMBRELIS_SHOWS_SCREENSHOTS \
    AMBRELIS_PANE_SCREENSHOTS AMBRELIS_PRINT_SCREENSHOTS AMBRELIS_SAVER_SCREENSHOTS
# The photographing tests, on the screen testsupport::photographUnderXvfb gives them.
shoot 1280x1024 '*.Photographs*' AMBRELIS_SHOTS_DIR

if ((${#failed[@]})); then
    echo "Failed: ${failed[*]}" >&2
    exit 1
fi
echo "The screenshots in $docs are taken again: look at them with git diff --stat docs before committing"
