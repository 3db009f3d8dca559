#!/bin/bash
# Runs the real program under Xvfb and ends it as the system does, with SIGTERM. A list
# named on the command line, with code-99 numbers, is closed with Ctrl+W and its review
# confirmed with OK: BlackList.txt holds those numbers at once, while the program still
# runs. Then a new list is made and left unsaved, and the program gets SIGTERM: it ends
# without a question, well, with the new list saved in the folder a first save starts in
# and the blacklist as it was.
#
# Usage: end_by_signal.sh PATH_TO_QUORLEN PATH_TO_A_LIST_WITH_CODE_99
set -euo pipefail
[[ -n ${E2E_TRACE:-} ]] && set -x

readonly kTimeout=20
# The middle of the review dialog's OK button, in the dialog (see save_and_reopen.sh).
readonly kReviewOk=(285 327)

# shellcheck source=driving.sh
source "$(dirname "$0")/driving.sh"

drive() {
    start_window_manager "$work/openbox.log"
    (cd "$work" && exec ./quorlen "$work/lists/poll.tel") &
    program=$!
    main=$(wait_for_window 'Quorlen.*poll\.tel')

    press "$main" ctrl+w
    local review
    review=$(wait_for_window '^Внести телефоны в черный список$')
    # Return would go into the editable list of numbers; OK is clicked instead.
    wmctrl -i -a "$review" 2>/dev/null || true
    sleep 0.3
    xdotool mousemove --window "$review" "${kReviewOk[@]}" click 1
    wait_for_file "$work/BlackList.txt"
    kill -0 "$program" 2>/dev/null || fail "the program ended after the review"
    cp "$work/BlackList.txt" "$work/confirmed.txt"

    new_list
    kill -TERM "$program"
    local deadline=$((SECONDS + kTimeout))
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end on SIGTERM"
        [[ -z $(question_window) ]] || fail "the program asked a question on SIGTERM"
        sleep 0.1
    done
    check_exit_status
    kill "$window_manager" 2>/dev/null || true
}

if [[ ${1:-} == --inside ]]; then
    work=$2
    drive
    exit 0
fi

program=${1:?usage: $0 PATH_TO_QUORLEN PATH_TO_A_LIST}
list=${2:?usage: $0 PATH_TO_QUORLEN PATH_TO_A_LIST}
require_tools xvfb-run xdotool wmctrl openbox xauth
make_work_folder "$program"
mkdir "$work/lists"
cp "$list" "$work/lists/poll.tel"
# shellcheck disable=SC2119 # the run inside needs nothing beyond the work folder
run_inside_display

grep -Eqx $'[0-9]{2,5}-[0-9]{2}-[0-9]{2}\r' "$work/confirmed.txt" ||
    fail "the confirmed numbers were not written at once: $(head -c 200 "$work/confirmed.txt")"
cmp -s "$work/confirmed.txt" "$work/BlackList.txt" ||
    fail "the end changed the blacklist: $(head -c 200 "$work/BlackList.txt")"
[[ -s "$work/home/Безымянный.tel" ]] || fail "the unsaved new list was not kept: $(ls "$work/home")"
cmp -s "$list" "$work/lists/poll.tel" || fail "the reviewed list was changed"
echo "PASS"
