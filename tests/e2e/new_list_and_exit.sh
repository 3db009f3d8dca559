#!/bin/bash
# Runs the real program under Xvfb with a window manager, driven by xdotool: a new list
# with the proposed exchange and count, then exit, answering the save question with
# "Не сохранять" by its access key. Then the files the program wrote are checked. The program works on a copy of
# itself in a temporary folder, since its blacklist lives beside the executable, and with
# a temporary home for its settings file.
#
# Usage: new_list_and_exit.sh PATH_TO_QUORLEN
set -euo pipefail

readonly kTimeout=20

# shellcheck source=driving.sh
source "$(dirname "$0")/driving.sh"

# The value of a key within a section of the settings file.
ini_value() {
    awk -v section="[$2]" -v key="$3" '
        { sub(/\r$/, "") }
        /^\[/ { inside = ($0 == section); next }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

drive() {
    start_window_manager "$work/openbox.log"
    start_program '^Quorlen$'
    new_list

    wmctrl -i -c "$main"
    # Whatever asks a question on the way out (the save question) is answered with "Не
    # сохранять": a message box takes a button's access key without Alt. Escape would be
    # Cancel, which keeps the list and stops the exit.
    local deadline=$((SECONDS + kTimeout)) question
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end after its window was closed"
        question=$(question_window)
        if [[ -n $question ]]; then
            press "$question" Cyrillic_en
        fi
        if [[ -n $(window_id '^Внести телефоны в черный список$') ]]; then
            fail "a list without code 99 offered numbers for the blacklist"
        fi
        sleep 0.2
    done
    check_exit_status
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

blacklist="$work/BlackList.txt"
[[ -f $blacklist ]] || fail "BlackList.txt was not written beside the program"
[[ ! -s $blacklist ]] || fail "BlackList.txt is not empty: $(head -c 200 "$blacklist")"

ini="$work/home/.config/Quorlen.ini"
[[ -f $ini ]] || fail "no settings file at $ini"
[[ $(ini_value "$ini" Stations 0) == 44 ]] || fail "Stations 0 is not 44: $(cat "$ini")"
[[ $(ini_value "$ini" Settings Station) == 44 ]] || fail "Station is not 44: $(cat "$ini")"
[[ $(ini_value "$ini" Settings Select) == 100 ]] || fail "Select is not 100: $(cat "$ini")"
echo "PASS"
