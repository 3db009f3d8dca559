#!/bin/sh
# Runs a command against a throwaway PostgreSQL 15 cluster. As root pg_virtualenv makes its
# cluster under the fixed name 15/regress, so two runs at once take turns; a cluster that a
# killed run left behind (pg_virtualenv marks its own) is dropped first, as only a run
# holding the lock can own one.
set -eu
lock=/tmp/quorlen-pg_virtualenv.lock
exec 9>"$lock"
flock 9
if [ "$(id -u)" = 0 ] && [ -f /etc/postgresql/15/regress/.by_pg_virtualenv ]; then
    echo "Dropping the cluster 15/regress a killed run left behind" >&2
    pg_dropcluster --stop 15 regress 2>/dev/null || true
    rm -f /etc/postgresql/15/regress/.by_pg_virtualenv
    rmdir /etc/postgresql/15/regress 2>/dev/null || true
fi
exec pg_virtualenv -v 15 "$@"
