#!/usr/bin/env bash
# Checks every C++ file of the tree against .clang-format (the files git knows, committed or
# staged, and new ones not ignored), so that no file drifts from the house format.
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | while read -r f; do
        [ -f "$f" ] && echo "$f"
    done)
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no C++ files"
    exit 0
fi
# In batches, on every core: clang-format takes a few hundred files at a time.
printf '%s\0' "${files[@]}" | xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run --Werror
echo "check-format: ${#files[@]} file(s) formatted"
