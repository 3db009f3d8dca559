#!/bin/bash
# quorlen-team against a throwaway cluster, as an administrator uses it: set-up twice, the
# logins with their passwords, the surveys, the check; and the exit codes.
#
# Usage: team_cli.sh PATH_TO_QUORLEN_TEAM PATH_TO_WITH_CLUSTER
set -euo pipefail

team=${1:?usage: $0 PATH_TO_QUORLEN_TEAM PATH_TO_WITH_CLUSTER}
with_cluster=${2:?usage: $0 PATH_TO_QUORLEN_TEAM PATH_TO_WITH_CLUSTER}
if [[ ${3:-} != --cluster ]]; then
    exec "$with_cluster" "$0" "$team" "$with_cluster" --cluster
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Runs the tool, expecting the exit code given first; its output is in $out.
expect() {
    local code=$1
    shift
    local status=0
    out=$("$team" "$@" 2>&1) || status=$?
    ((status == code)) || fail "quorlen-team $* exited $status, not $code: $out"
}

admin="dbname=quorlen_cli"
expect 0 --server "$admin" setup
[[ $out =~ Таблицы\ версии\ [0-9]+\ созданы ]] || fail "setup said: $out"
[[ $out == *"hostssl quorlen_cli +quorlen_interviewer"* ]] || fail "no pg_hba.conf lines: $out"
expect 0 --server "$admin" setup
[[ $out == *"были на месте"* ]] || fail "the second setup said: $out"

"$team" --server "$admin" add-interviewer ivanova --password <<<"$PGPASSWORD" >/dev/null ||
    fail "add-interviewer"
"$team" --server "$admin" add-supervisor sidorov --password <<<"$PGPASSWORD" >/dev/null ||
    fail "add-supervisor"
expect 1 --server "$admin" add-interviewer postgres
expect 1 --server "$admin" add-interviewer quorlen_owner

boss="user=sidorov dbname=quorlen_cli"
expect 0 --server "$boss" survey add "Весна 2027"
expect 0 --server "$boss" survey add "Весна 2027"
[[ $out == *"уже есть"* ]] || fail "a second add said: $out"
expect 0 --server "$boss" survey list
[[ $out == *"Весна 2027"*"открыт"* ]] || fail "survey list said: $out"
expect 0 --server "$boss" survey close "Весна 2027"
expect 1 --server "$boss" survey close "Осень"
[[ $out == *"Опроса «Осень» нет"* ]] || fail "closing a survey nobody added said: $out"
expect 1 --server "user=ivanova dbname=quorlen_cli" survey add "Осень"
expect 0 --server "$boss" survey add "Весна 2027"
[[ $out == *"снова открыт"* ]] || fail "adding a closed survey said: $out"

# The survey's sample: made from a list of exchanges, released part by part, shown; a second
# plan only in place of one none of whose parts is out, unless asked plainly.
exchanges=$(mktemp)
trap 'rm -f "$exchanges"' EXIT
printf '# the area\n44\n45 50%%\n' >"$exchanges"
sample() { expect "$1" --server "$boss" sample "${@:2}"; }
sample 0 show "Весна 2027"
[[ $out == *"нет выборки"* ]] || fail "show without a plan said: $out"
sample 1 release "Весна 2027"
[[ $out == *"нет выборки"* ]] || fail "releasing without a plan said: $out"
sample 0 create "Весна 2027" --exchanges "$exchanges" --size 300 --replicates 3 --seed 42
[[ $out == *"300 номеров из 2 станций в 3 частях"*"сид 42"* ]] || fail "create said: $out"
sample 0 create "Весна 2027" --exchanges "$exchanges" --size 300 --replicates 3 --seed 42
[[ $out == *"составлена заново"* ]] || fail "a second create said: $out"
sample 0 release "Весна 2027"
[[ $out == *"Выпущена часть 1 из 3"*"100 номеров"* ]] || fail "release said: $out"
sample 1 create "Весна 2027" --exchanges "$exchanges" --size 300 --replicates 3
[[ $out == *"--replace"* ]] || fail "replacing a released plan said: $out"
sample 0 show "Весна 2027"
[[ $out == *"300 номеров в 3 частях"*"Сид: 42."*"станция 45 50%"*"Выпущено частей: 1 из 3"* &&
    $out == *"осталось в выпущенных частях: 100"*"часть 2: 100 номеров, не выпущена"* ]] ||
    fail "show said: $out"
expect 0 --server "user=ivanova dbname=quorlen_cli" sample show "Весна 2027"
[[ $out != *"Сид"* ]] || fail "an interviewer was shown the seed: $out"
expect 1 --server "user=ivanova dbname=quorlen_cli" sample release "Весна 2027"
expect 1 --server "user=ivanova dbname=quorlen_cli" sample create "Весна 2027" \
    --exchanges "$exchanges" --size 10 --replicates 1 --replace
sample 0 release "Весна 2027"
sample 0 release "Весна 2027"
sample 1 release "Весна 2027"
[[ $out == *"уже выпущены"* ]] || fail "releasing past the last part said: $out"
sample 0 create "Весна 2027" --exchanges "$exchanges" --size 30 --replicates 2 --replace
sample 1 show "Осень"
printf '44 abc\n' >"$exchanges"
sample 1 create "Весна 2027" --exchanges "$exchanges" --size 30 --replicates 2 --replace
sample 2 create "Весна 2027" --exchanges "$exchanges" --size 0 --replicates 2
sample 2 create "Весна 2027" --exchanges "$exchanges" --size 10
sample 2 create "Весна 2027" --exchanges "$exchanges" --size 10 --replicates 2 --seed -1
sample 2 create "Весна 2027" --exchanges "$exchanges" --size 10 --replicates 2 --frobnicate
sample 2 frobnicate "Весна 2027"
sample 2 show

# Without TLS on this cluster the check has one thing to say, and says it with exit 1.
expect 1 --server "$admin" check
[[ $(grep -c "НЕ ТАК" <<<"$out") == 1 && $out == *"не зашифровано"* ]] ||
    fail "check said: $out"
expect 1 --server "dbname=quorlen_cli password=secret" check
[[ $out == *"~/.pgpass"* ]] || fail "a password in the string was not refused: $out"

expect 2 setup extra
expect 2 --server "$admin" frobnicate
expect 2 --server "$admin" survey
expect 2 --server "$admin" check --password
echo PASS
