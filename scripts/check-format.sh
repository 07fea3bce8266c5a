#!/usr/bin/env bash
# Checks the C++ files a change touches against .clang-format: the files that differ from the
# merge base with main (committed or not). Files only renamed are left as they were. Without
# that history (a fresh clone of main itself, or no git at all) there is no change to check.
#   scripts/check-format.sh [base-branch]      (default main)
set -euo pipefail
cd "$(dirname "$0")/.."

branch=${1:-main}
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "check-format: not a git checkout, skipped"
    exit 0
fi
base=""
for candidate in "$branch" "origin/$branch"; do
    if base=$(git merge-base HEAD "$candidate" 2> /dev/null); then
        break
    fi
    base=""
done
if [ -z "$base" ]; then
    echo "check-format: no merge base with $branch, skipped"
    exit 0
fi

# Added, copied, modified and renamed-with-changes files; a rename at 100% similarity keeps its
# old form.
mapfile -t files < <(git diff -M --name-status "$base" -- '*.cpp' '*.h' \
    | awk '$1 ~ /^[ACM]/ { print $2 } $1 ~ /^R/ && $1 != "R100" { print $3 }')
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no changed C++ files"
    exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
echo "check-format: ${#files[@]} changed file(s) formatted"
