#!/bin/bash
# Runs the real program under Xvfb as a file manager starts it for a double-clicked list:
# with the lists named on its command line, here a file that is not there and then a list
# given by a name relative to the current folder, with a space and Cyrillic letters in it.
# The missing file is reported in an error box over the main window; the list then opens in
# a window of its own, under its name. On exit its code-99 numbers are offered for the
# blacklist, which they can only be if its codes were read; the review is cancelled.
#
# Usage: open_from_command_line.sh PATH_TO_QUORLEN PATH_TO_A_LIST_WITH_CODE_99
set -euo pipefail
[[ -n ${E2E_TRACE:-} ]] && set -x

readonly kTimeout=20
readonly kListName='Опрос 1.tel'

# shellcheck source=driving.sh
source "$(dirname "$0")/driving.sh"

# The id of an error box: a dialog titled just "Quorlen".
error_box() {
    local id
    for id in $(list_windows | awk '{ id = $1; $1 = $2 = $3 = ""; sub(/^ +/, "") }
                                    $0 == "Quorlen" { print id }'); do
        if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG; then
            echo "$id"
            return
        fi
    done
}

drive() {
    start_window_manager "$work/openbox.log"
    (cd "$work/lists" && exec ../quorlen "$work/missing.tel" "$kListName") &
    program=$!

    local deadline=$((SECONDS + kTimeout)) box=""
    until [[ -n $box ]]; do
        ((SECONDS < deadline)) || fail "the missing file was not reported"
        kill -0 "$program" 2>/dev/null || fail "the program ended at start-up"
        sleep 0.2
        box=$(error_box)
    done
    press "$box" Return
    main=$(wait_for_window "Quorlen.*${kListName//./\\.}")

    wmctrl -i -c "$main"
    local reviews=0 review
    deadline=$((SECONDS + kTimeout))
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end after its window was closed"
        [[ -z $(question_window) ]] || fail "a list that was only opened asked to be saved"
        review=$(window_id '^Внести телефоны в черный список$')
        if [[ -n $review ]]; then
            press "$review" Escape
            reviews=$((reviews + 1))
            while [[ -n $(window_id '^Внести телефоны в черный список$') ]]; do sleep 0.1; done
        fi
        sleep 0.1
    done
    check_exit_status
    ((reviews == 1)) || fail "the opened list offered numbers for the blacklist $reviews times"
    kill "$window_manager" 2>/dev/null || true
}

if [[ ${1:-} == --inside ]]; then
    work=$2
    drive
    exit 0
fi

program=${1:?usage: $0 PATH_TO_QUORLEN PATH_TO_A_LIST}
list=${2:?usage: $0 PATH_TO_QUORLEN PATH_TO_A_LIST}
require_tools xvfb-run xdotool wmctrl openbox xauth xprop
make_work_folder "$program"
mkdir "$work/lists"
cp "$list" "$work/lists/$kListName"
# shellcheck disable=SC2119 # the run inside needs nothing beyond the work folder
run_inside_display
[[ ! -s $work/BlackList.txt ]] || fail "the cancelled review added: $(head -c 200 "$work/BlackList.txt")"
cmp -s "$list" "$work/lists/$kListName" || fail "the opened list was changed"
echo "PASS"
