#!/bin/sh
# Runs a command against a throwaway PostgreSQL 15 cluster. As root pg_virtualenv makes its
# cluster under the fixed name 15/regress, so two runs at once take turns.
set -eu
exec flock /tmp/quorlen-pg_virtualenv.lock pg_virtualenv -v 15 "$@"
