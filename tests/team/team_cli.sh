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

# A survey's own rules: set from an ini file's sections by a supervisor, shown, cleared; a
# file the program would read otherwise is refused whole, and an interviewer sets nothing.
rules=$(mktemp)
trap 'rm -f "$exchanges" "$rules"' EXIT
printf '[Settings]\nStation=44\n[Recall]\nDelay3=30\nMaxAttempts=4\n[Codes]\n7=Автоответчик;NC\n' >"$rules"
expect 0 --server "$boss" survey rules "Весна 2027"
[[ $out == *"нет своих правил"* ]] || fail "a survey without rules said: $out"
expect 0 --server "$boss" survey rules "Весна 2027" --from "$rules"
expect 0 --server "$boss" survey rules "Весна 2027"
[[ $out == *"[Recall]"$'\n'"Delay3=30"$'\n'"MaxAttempts=4"$'\n'"[Codes]"$'\n'"7=Автоответчик;NC"* &&
    $out == *"sidorov"* && $out != *"Station"* ]] || fail "survey rules said: $out"
printf '[Recall]\nMaxAttempts=0\n' >"$rules"
expect 1 --server "$boss" survey rules "Весна 2027" --from "$rules"
printf '[Settings]\nStation=44\n' >"$rules"
expect 1 --server "$boss" survey rules "Весна 2027" --from "$rules"
[[ $out == *"нет ни раздела"* ]] || fail "a file without the sections said: $out"
expect 1 --server "$boss" survey rules "Весна 2027" --from /nonexistent/rules.ini
printf '[Codes]\n8=Перезвонить;O\n' >"$rules"
expect 1 --server "user=ivanova dbname=quorlen_cli" survey rules "Весна 2027" --from "$rules"
expect 1 --server "$boss" survey rules "Осень" --from "$rules"
expect 0 --server "$boss" survey rules "Весна 2027" --from "$rules"
expect 0 --server "$boss" survey rules "Весна 2027"
[[ $out == *"MaxAttempts=4"* && $out == *"8=Перезвонить;O"* && $out != *"7="* ]] ||
    fail "setting [Codes] alone said: $out"
expect 0 --server "$boss" survey rules "Весна 2027" --clear
expect 0 --server "$boss" survey rules "Весна 2027"
[[ $out == *"нет своих правил"* ]] || fail "cleared rules said: $out"
expect 2 --server "$boss" survey rules "Весна 2027" --from
expect 2 --server "$boss" survey rules

# The firm's do-not-call list: a supervisor adds, lists and takes out; an interviewer adds
# alone, and a number not written as the lists write it is refused.
expect 0 --server "$boss" donotcall list
[[ $out == *"пуст"* ]] || fail "an empty do-not-call list said: $out"
expect 0 --server "$boss" donotcall add 44-12-34 245-00-01
expect 1 --server "$boss" donotcall add 44-12-35 "44 12 36"
[[ $out == *"«44 12 36» не номер"* && $out == *"Внесено"*": 1."* ]] ||
    fail "a number written otherwise was not refused: $out"
expect 0 --server "user=ivanova dbname=quorlen_cli" donotcall add 44-12-37
expect 0 --server "$boss" donotcall list
[[ $(grep -c . <<<"$out") == 4 && $out == *"44-12-34"$'\t'"sidorov"* &&
    $out == *"44-12-37"$'\t'"ivanova"* ]] || fail "donotcall list said: $out"
expect 1 --server "user=ivanova dbname=quorlen_cli" donotcall remove 44-12-34
expect 1 --server "user=ivanova dbname=quorlen_cli" donotcall list
expect 0 --server "$boss" donotcall remove 44-12-34 44-99-99
[[ $out == *"Убрано из списка «Не звонить»: 1."* ]] || fail "donotcall remove said: $out"
expect 0 --server "$boss" donotcall list
[[ $out != *"44-12-34"* ]] || fail "a number taken out is still listed: $out"
expect 2 --server "$boss" donotcall
expect 2 --server "$boss" donotcall remove
expect 2 --server "$boss" donotcall list 44-12-34
expect 2 --server "$boss" donotcall forget 44-12-34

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
