#!/usr/bin/env bash
# Runs every test with ctest in the build folder $1 on $2 cores. The desktop tier's tests mostly
# wait on their X servers (half a core each at most), so they do not take a whole core's place:
# there is a screen for every core, they start first, and ctest runs half as many tests again as
# there are cores. Further arguments go to ctest (a later --timeout overrides the one here).
# The run must leave the checkout as it found it: a test writes only below the build folder or in
# its own temporary folder. TESTS_MAY_CHANGE names a folder of the checkout the run may change
# (scripts/screenshots.sh: docs/screenshots).
set -euo pipefail
build=$1
jobs=$2
screens=$jobs
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$build"

# The checkout's changes, one "hash path" line each: tracked files that differ from the index and
# untracked files not ignored. The hash catches a test that rewrites a file the developer had
# already changed, without failing the developer's own edits.
skip=()
for folder in "$PWD" ${TESTS_MAY_CHANGE:+"$src/$TESTS_MAY_CHANGE"}; do
    relative=$(realpath -m --relative-to="$src" "$folder")
    [[ $relative == .. || $relative == ../* ]] || skip+=(":(exclude)$relative")
done
checkout_state() {
    git -C "$src" ls-files -z -m -o --exclude-standard -- "${skip[@]}" | sort -zu |
        while IFS= read -r -d '' file; do
            hash=gone
            if [[ -e $src/$file ]]; then
                hash=$(sha1sum 2>/dev/null <"$src/$file") || hash=unreadable
            fi
            printf '%s %s\n' "${hash%% *}" "$file"
        done
}
checked=false
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    checked=true
    before=$(checkout_state)
else
    echo "$src is not a git checkout: not checking that the tests leave it unchanged"
fi

cat > screens.json <<JSON
{"version": {"major": 1, "minor": 0}, "local": [{"screens": [{"id": "0", "slots": $screens}]}]}
JSON
status=0
QT_QPA_PLATFORM=offscreen QT_MEDIA_BACKEND=ffmpeg ctest --output-on-failure -j $((jobs + (jobs + 1) / 2)) \
    --resource-spec-file screens.json --timeout 600 "${@:3}" || status=$?

if $checked; then
    changed=$(diff <(echo "$before") <(checkout_state) | sed -n 's/^[<>] [^ ]* /    /p' | sort -u) || true
    if [[ -n $changed ]]; then
        echo "The tests changed these files of the checkout $src (a test writes only below the build folder):"
        echo "$changed"
        status=1
    fi
fi
exit $status
