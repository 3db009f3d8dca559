#!/bin/bash
# Runs the real program twice under Xvfb, driven by xdotool.
#
# First run: a new list; 99 typed into the first result code and, with the cell still
# being edited, Ctrl+S; the list is named in the save dialog, which starts in the home
# folder; exit, which closes the list (no save question, as it is saved) and offers the
# number for the blacklist, confirmed with OK. BlackList.txt then holds that number.
#
# Second run, with the blacklist emptied again: the list is opened from the Open button's
# drop-down, and on exit the same number is offered for the blacklist once more, which it
# can only be if the file kept its code 99.
#
# Usage: save_and_reopen.sh PATH_TO_QUORLEN PATH_TO_OPEN_ICON
set -euo pipefail
# E2E_TRACE=1 shows every step, for finding where a failing run stopped.
[[ -n ${E2E_TRACE:-} ]] && set -x

readonly kTimeout=20
# The toolbar's corner of the screen and its colour, where the Open button is looked for.
readonly kToolbarRegion=240x120+0+0
readonly kToolbarColour='#efefef'
# The middle of the review dialog's OK button, in the dialog: the button panel starts at
# 307, the button at 248, 8 in it and is 75 x 25.
readonly kReviewOk=(285 327)

# shellcheck source=driving.sh
source "$(dirname "$0")/driving.sh"

# Closes the main window and answers what comes on the way out: the blacklist review with
# OK (counted in reviews); a save question is a failure, since the list is saved.
exit_program() {
    reviews=0
    wmctrl -i -c "$main"
    local deadline=$((SECONDS + kTimeout)) review
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end after its window was closed"
        if [[ -n $(question_window) ]]; then
            fail "a saved list asked to be saved"
        fi
        review=$(window_id '^Внести телефоны в черный список$')
        if [[ -n $review ]]; then
            # Return would go into the editable list of numbers; OK is clicked instead.
            wmctrl -i -a "$review" 2>/dev/null || true
            sleep 0.3
            xdotool mousemove --window "$review" "${kReviewOk[@]}" click 1
            reviews=$((reviews + 1))
            # The dialog takes a moment to go; it must not count twice.
            while [[ -n $(window_id '^Внести телефоны в черный список$') ]]; do sleep 0.1; done
        fi
        sleep 0.1
    done
    check_exit_status
}

first_run() {
    start_program '^Quorlen'
    new_list
    save_list 99 poll
    exit_program
    ((reviews == 1)) || fail "the first run offered numbers for the blacklist $reviews times"
}

second_run() {
    start_program '^Quorlen'
    wmctrl -i -a "$main"
    sleep 0.5
    local x y
    read -r x y < <(find_icon "$open_icon" "$kToolbarRegion" "$kToolbarColour")
    # The drop-down arrow sits right of the Open button's icon.
    xdotool mousemove $((x + 25)) $((y + 8)) click 1
    sleep 0.5
    xdotool key --clearmodifiers Down Return
    wait_for_window 'poll\.tel' >/dev/null
    exit_program
    ((reviews == 1)) || fail "the reopened list offered numbers for the blacklist $reviews times"
}

if [[ ${1:-} == --inside ]]; then
    work=$2
    open_icon=$3
    start_window_manager "$work/openbox.log"
    if [[ $4 == first ]]; then first_run; else second_run; fi
    exit 0
fi

program=${1:?usage: $0 PATH_TO_QUORLEN PATH_TO_OPEN_ICON}
open_icon=${2:?usage: $0 PATH_TO_QUORLEN PATH_TO_OPEN_ICON}
require_tools xvfb-run xdotool wmctrl openbox xauth import convert compare
make_work_folder "$program"

run() { run_inside_display "$open_icon" "$1"; }

run first
blacklist="$work/BlackList.txt"
[[ -f $blacklist ]] || fail "BlackList.txt was not written beside the program"
if ! grep -Eqx $'44-[0-9]{2}-[0-9]{2}\r' "$blacklist" || (($(wc -l <"$blacklist") != 1)); then
    fail "BlackList.txt does not hold one number of exchange 44: $(head -c 200 "$blacklist")"
fi
number=$(cat "$blacklist")
ini="$work/home/.config/Quorlen.ini"
tr -d '\r' <"$ini" | grep -Fqx "DIR=$work/home/" || fail "DIR is not the folder of the saved list: $(cat "$ini")"

: >"$blacklist"
run second
[[ $(cat "$blacklist") == "$number" ]] ||
    fail "the reopened list offered '$(cat "$blacklist")' instead of '$number'"
echo "PASS"
