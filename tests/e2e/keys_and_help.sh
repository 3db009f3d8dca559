#!/bin/bash
# Runs the real program under Xvfb with a window manager and drives it by the keyboard
# alone. F1 in the New dialog opens the guide, which takes the keys while the dialog waits:
# Escape closes the guide and leaves the dialog. With two new lists, Ctrl+W closes the one
# in front after its save question, and Ctrl+Q quits after the question of the one left.
#
# Usage: keys_and_help.sh PATH_TO_QUORLEN
set -euo pipefail
[[ -n ${E2E_TRACE:-} ]] && set -x

readonly kTimeout=20
readonly kHelp='^Справка — Quorlen$'
readonly kDialog='^Параметры документа$'

# shellcheck source=driving.sh
source "$(dirname "$0")/driving.sh"

wait_for_no_window() {
    local deadline=$((SECONDS + kTimeout))
    while [[ -n $(window_id "$1") ]]; do
        ((SECONDS < deadline)) || fail "the window matching '$1' stayed: $2"
        sleep 0.1
    done
}

# Answers every save question with "Не сохранять" (its access key) until the program ends;
# leaves their number in questions.
answer_questions_until_exit() {
    local deadline=$((SECONDS + kTimeout)) question
    questions=0
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end after Ctrl+Q"
        question=$(question_window)
        if [[ -n $question ]]; then
            answer_box "$question" Cyrillic_en || fail "the save question was not answered"
            questions=$((questions + 1))
        fi
        sleep 0.1
    done
}

drive() {
    start_window_manager "$work/openbox.log"
    start_program '^Quorlen$'
    new_list
    new_list

    press "$main" ctrl+n
    local dialog help question
    dialog=$(wait_for_window "$kDialog")
    press "$dialog" F1
    help=$(wait_for_window "$kHelp")
    press "$help" Escape
    wait_for_no_window "$kHelp" "Escape did not reach the help opened from the dialog"
    [[ -n $(window_id "$kDialog") ]] || fail "Escape in the help closed the dialog as well"
    press "$dialog" Escape
    wait_for_no_window "$kDialog" "Escape did not close the dialog"

    press "$main" ctrl+w
    local deadline=$((SECONDS + kTimeout))
    until question=$(question_window) && [[ -n $question ]]; do
        ((SECONDS < deadline)) || fail "Ctrl+W did not ask whether to save the list"
        sleep 0.1
    done
    answer_box "$question" Cyrillic_en || fail "the save question was not answered"

    press "$main" ctrl+q
    answer_questions_until_exit
    check_exit_status
    ((questions == 1)) || fail "Ctrl+Q asked $questions questions; Ctrl+W had left one list"
    kill "$window_manager" 2>/dev/null || true
}

if [[ ${1:-} == --inside ]]; then
    work=$2
    drive
    exit 0
fi

program=${1:?usage: $0 PATH_TO_QUORLEN}
require_tools xvfb-run xdotool wmctrl openbox xauth
make_work_folder "$program"
# shellcheck disable=SC2119 # the run inside needs nothing beyond the work folder
run_inside_display
echo "PASS"
