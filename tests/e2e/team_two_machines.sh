#!/bin/bash
# Two machines of one team, each the real program with a home of its own, against a
# throwaway PostgreSQL cluster: each makes a list of 100 numbers of exchange 44 for the same
# survey and saves it; the two saved lists must not share a number. The password of each
# login is in the home's ~/.pgpass, as the settings file is no place for it.
#
# Usage: team_two_machines.sh PATH_TO_QUORLEN PATH_TO_QUORLEN_REPORT PATH_TO_QUORLEN_TEAM
#        PATH_TO_WITH_CLUSTER
set -euo pipefail
[[ -n ${E2E_TRACE:-} ]] && set -x

readonly kTimeout=30

# shellcheck source=driving.sh
source "$(dirname "$0")/driving.sh"

exit_program() {
    wmctrl -i -c "$main"
    local deadline=$((SECONDS + kTimeout))
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end after its window was closed"
        [[ -z $(question_window) ]] || fail "a saved list asked to be saved"
        sleep 0.1
    done
    check_exit_status
}

one_machine() {
    start_window_manager "$work/openbox.log"
    start_program '^Quorlen'
    new_list
    [[ -z $(window_id 'не зарезервирован') ]] || fail "the list was not reserved on the server"
    save_list 1 "$1"
    exit_program
}

# The numbers of exchange 44 a saved list holds, one a line, sorted; the file keeps its
# texts as UTF-8 bytes.
numbers_of() { grep -aoE '44-[0-9]{2}-[0-9]{2}' "$1" | sort -u; }

if [[ ${1:-} == --inside ]]; then
    work=$2
    one_machine "$3"
    exit 0
fi

readonly kUsage="usage: $0 PATH_TO_QUORLEN PATH_TO_QUORLEN_REPORT PATH_TO_QUORLEN_TEAM \
PATH_TO_WITH_CLUSTER"
program=${1:?$kUsage}
report=${2:?$kUsage}
team=${3:?$kUsage}
with_cluster=${4:?$kUsage}
require_tools xvfb-run xdotool wmctrl openbox xauth pg_virtualenv psql

# Outside the cluster, the script runs itself again inside one.
if [[ ${5:-} != --cluster ]]; then
    exec "$with_cluster" "$0" "$program" "$report" "$team" "$with_cluster" --cluster
fi

# The administrator sets the server up as the guide says: the database, its logins with
# their passwords, the survey.
database=quorlen_e2e
secret=$PGPASSWORD
"$team" --server "dbname=$database" setup >/dev/null
for login in alice bob; do
    "$team" --server "dbname=$database" add-interviewer "$login" --password <<<"$secret" >/dev/null
done
"$team" --server "dbname=$database" add-supervisor boss --password <<<"$secret" >/dev/null
"$team" --server "user=boss dbname=$database" survey add Весна >/dev/null

# One machine per login, run in a subshell of its own: its work folder goes when it ends,
# after its saved list is copied out.
run_machine() {
    local login=$1 name=$2
    make_work_folder "$program"
    mkdir -p "$work/home/.config"
    printf '*:*:*:%s:%s\n' "$login" "$secret" >"$work/home/.pgpass"
    chmod 600 "$work/home/.pgpass"
    printf '[Team]\r\nServer=user=%s dbname=%s\r\nSurvey=Весна\r\nInterviewer=%s\r\n[Recall]\r\nHours=00:00-24:00\r\n' \
        "$login" "$database" "$login" >"$work/home/.config/Quorlen.ini"
    unset PGPASSWORD
    export PGPASSFILE="$work/home/.pgpass"
    run_inside_display "$name"
    cp "$work/home/$name.tel" "$machines_folder/$name.tel"
}

machines_folder=$(mktemp -d)
trap 'rm -rf "$machines_folder"' EXIT
# A misspelt survey is refused; the one added is there, with nothing in it yet.
report_status=0
"$report" --server "user=boss dbname=$database" --survey Вёсна >/dev/null 2>&1 || report_status=$?
((report_status == 1)) || fail "quorlen-report exited $report_status for a survey nobody added"
"$report" --server "user=boss dbname=$database" --survey Весна >/dev/null
(run_machine alice first)
(run_machine bob second)

first=$(numbers_of "$machines_folder/first.tel")
second=$(numbers_of "$machines_folder/second.tel")
(($(wc -l <<<"$first") == 100)) || fail "the first list holds $(wc -l <<<"$first") numbers"
(($(wc -l <<<"$second") == 100)) || fail "the second list holds $(wc -l <<<"$second") numbers"
shared=$(comm -12 <(echo "$first") <(echo "$second"))
[[ -z $shared ]] || fail "the two machines share numbers: $shared"
echo "PASS"
