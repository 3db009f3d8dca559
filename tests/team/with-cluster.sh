#!/bin/sh
# Runs a command against a throwaway PostgreSQL 15 cluster; leading "-o setting=value"
# arguments go to its postgresql.conf (pg_virtualenv turns fsync off unless given
# "-o fsync=on"). As root pg_virtualenv makes its cluster under the fixed name 15/regress, so
# two runs at once take turns; a cluster that a killed run left behind (pg_virtualenv marks
# its own) is dropped first, as only a run holding the lock can own one.
set -eu
settings=""
while [ "${1:-}" = -o ] && [ $# -ge 2 ]; do
    settings="$settings -o $2"
    shift 2
done
lock=/tmp/quorlen-pg_virtualenv.lock
exec 9>"$lock"
flock 9
if [ "$(id -u)" = 0 ] && [ -f /etc/postgresql/15/regress/.by_pg_virtualenv ]; then
    echo "Dropping the cluster 15/regress a killed run left behind" >&2
    pg_dropcluster --stop 15 regress 2>/dev/null || true
    rm -f /etc/postgresql/15/regress/.by_pg_virtualenv
    rmdir /etc/postgresql/15/regress 2>/dev/null || true
fi
# shellcheck disable=SC2086 # each setting is one word
exec pg_virtualenv -v 15 $settings "$@"
