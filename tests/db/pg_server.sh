#!/usr/bin/env bash
# A PostgreSQL server of the tests' own: "start DIR" makes a fresh cluster in
# DIR listening only on a Unix socket in DIR (no TCP port) and a database
# "norvane"; "stop DIR" stops it and removes DIR. The server refuses to run as
# root, so as root it runs as the postgres system user.
set -euo pipefail
cmd=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pg_server: no PostgreSQL server programs under /usr/lib/postgresql (scripts/setup.sh installs them)" >&2
  exit 1
fi
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop() {
  if [ -f "$dir/db/postmaster.pid" ]; then as_owner "$bin/pg_ctl" -D "$dir/db" -m immediate -w stop >/dev/null 2>&1 || true; fi
}
case "$cmd" in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; fi
    as_owner "$bin/initdb" -D "$dir/db" -A trust -U postgres -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; echo "pg_server: initdb failed" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$dir/db" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -c listen_addresses='' -c fsync=off -c max_connections=200" start >/dev/null ||
      { cat "$dir/server.log" >&2; echo "pg_server: the server did not start" >&2; exit 1; }
    "$bin/createdb" -h "$dir" -U postgres norvane ||
      { echo "pg_server: createdb failed" >&2; exit 1; }
    echo "pg_server: running in $dir"
    ;;
  stop)
    stop
    rm -rf "$dir"
    ;;
  *) echo "usage: pg_server.sh start|stop DIR" >&2; exit 2 ;;
esac
