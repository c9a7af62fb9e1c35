#!/usr/bin/env bash
# House rules that no compiler checks. Each check prints one FAIL line per
# place that breaks its rule; the script fails when any check does.
# CI runs it first: it needs no build and takes a moment.
#
#   scripts/check-house.sh
#
# A new rule is one more function below, named in `checks`.
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
fail()
{
    echo "FAIL $*"
    failures=$((failures + 1))
}

# The project's own files (the checked-in ones; everything but build folders
# when this is not a git work tree).
project_files()
{
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard
    else
        find . -type f -not -path './.git/*' -not -path './build*' | sed 's|^\./||'
    fi
}

# Shell files: *.sh, and files whose first line starts a shell.
shell_files()
{
    local file
    while IFS= read -r file; do
        [[ -f "$file" ]] || continue
        if [[ "$file" == *.sh || "$file" == .ci/run ]] || head -n 1 "$file" 2>/dev/null | grep -qE '^#!.*\b(ba|da|k|z)?sh\b'; then
            printf '%s\n' "$file"
        fi
    done < <(project_files)
}

# Scripts stand alone: no file outside tests/ sources a file under tests/.
# (Tests may use the scripts' helpers, never the other way round.)
check_no_script_sources_tests()
{
    local file hits
    while IFS= read -r file; do
        [[ "$file" == tests/* ]] && continue
        # `source X` or `. X` as a command: at the start of a line or after ; & | ( { then do.
        hits=$(grep -nE '(^|[;&|({]|\bthen|\bdo)[[:space:]]*(source|\.)[[:space:]]+[^;&#]*tests/' "$file" |
            grep -vE '^[0-9]+:[[:space:]]*#' || true)
        while IFS= read -r hit; do
            [[ -n "$hit" ]] && fail "$file:${hit%%:*} sources a file under tests/: ${hit#*:}"
        done <<<"$hits"
    done < <(shell_files)
}

# Includes point down through the rooms of src/ (scripts/check-rooms.sh names
# the rooms and their order, and each include that breaks it).
check_includes_point_down()
{
    local output line found=0
    if ! output=$(scripts/check-rooms.sh 2>&1); then
        while IFS= read -r line; do
            [[ "$line" == check-rooms:* ]] && continue
            fail "$line"
            found=1
        done <<<"$output"
        ((found)) || fail "scripts/check-rooms.sh: $output"
    fi
}

# Every line of the lists of tests that run alone on the display names a test
# (or a suite) that exists: a renamed test would drop out of the list unseen
# and race for the keyboard focus (or, on Windows, the pointer) again.
check_focus_list_names_tests()
{
    local list line suite name pattern
    for list in tests/display-focus-tests.txt tests/windows/display-pointer-tests.txt; do
        while IFS= read -r line; do
            [[ -z "$line" || "$line" == \#* ]] && continue
            suite=${line%%.*}
            name=${line#*.}
            if [[ "$name" == "*" ]]; then
                pattern="^TEST(_F|_P)? \($suite, "
            else
                pattern="^TEST(_F|_P)? \($suite, $name\)"
            fi
            grep -rqE --include='*.cpp' "$pattern" tests || fail "$list: no test $line"
        done <"$list"
    done
}

checks=(
    check_no_script_sources_tests
    check_includes_point_down
    check_focus_list_names_tests
)

for check in "${checks[@]}"; do
    "$check"
done

if ((failures)); then
    echo "house rules: $failures place(s) break them"
    exit 1
fi
echo "house rules: all ${#checks[@]} check(s) passed"
