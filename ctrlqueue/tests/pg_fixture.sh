#!/usr/bin/env bash
# Starts or stops the PostgreSQL server of the control-queue tests:
#   pg_fixture.sh start STATE   initdb in a new temporary folder, start on a
#                               free loopback port, write STATE/dir and STATE/port
#   pg_fixture.sh stop STATE    stop it (immediately) and remove the folder
# PostgreSQL refuses to run as root: as root the server runs as "postgres".
set -uo pipefail
action=${1:?start or stop}
state=${2:?state folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ "$(id -u)" -eq 0 ]; then as=(runuser -u postgres --); else as=(); fi

stop() {
  local dir
  dir=$(cat "$state/dir" 2>/dev/null) || return 0
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 20 stop >/dev/null 2>&1
    # Whatever pg_ctl left behind goes too.
    if [ -f "$dir/data/postmaster.pid" ]; then
      pid=$(head -n 1 "$dir/data/postmaster.pid")
      [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    fi
  fi
  [ -n "$dir" ] && rm -rf "$dir"
  rm -f "$state/dir" "$state/port"
}

# A loopback port nothing listens on (the kernel's pick when python3 is there).
free_port() {
  if command -v python3 >/dev/null 2>&1; then
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' && return
  fi
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

case "$action" in
start)
  [ -x "$bin/initdb" ] || { echo "pg_fixture: no PostgreSQL binaries under /usr/lib/postgresql" >&2; exit 1; }
  mkdir -p "$state"
  stop  # a server a crashed run left behind
  dir=$(mktemp -d /tmp/ctrlqueue-pg.XXXXXX)
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  echo "$dir" >"$state/dir"
  if ! "${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres --no-sync >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    stop
    exit 1
  fi
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    if "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
         -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null 2>&1; then
      echo "$port" >"$state/port"
      echo "pg_fixture: server on 127.0.0.1:$port in $dir"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  stop
  exit 1
  ;;
stop)
  stop
  exit 0
  ;;
*)
  echo "pg_fixture: unknown action $action" >&2
  exit 2
  ;;
esac
