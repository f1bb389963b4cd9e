#!/usr/bin/env bash
# Lists the C and C++ files that clang-format would change and fails when there are any.
#   scripts/check-format.sh        check
#   scripts/check-format.sh --fix  format them in place (make format)
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.c')
else
    mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' -o -name '*.c')
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
if [ "${1:-}" = "--fix" ]; then
    printf '%s\0' "${existing[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format -i
    exit 0
fi
unformatted=$(printf '%s\0' "${existing[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format --dry-run 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
    echo "These files are not formatted (run 'make format'):"
    echo "$unformatted"
    exit 1
fi
