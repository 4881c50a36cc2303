#!/usr/bin/env bash
# Runs a private MariaDB server for the ODBC tests, on loopback, with its own data
# folder, socket and port, so that it touches nothing of the machine's own server.
#   mariadb_server.sh start DIR PORT   makes DIR/data, starts the server, waits until it
#                                      answers and creates database "travoxa" with user
#                                      "edb" (password "edb-pass")
#   mariadb_server.sh stop DIR         shuts it down
# Exit status 0 on success; on failure the server's own log is printed.
set -euo pipefail
cmd=$1
dir=$2
sock="$dir/mysqld.sock"

server=$(command -v mariadbd || command -v mysqld || true)
[ -n "$server" ] || server=$(ls /usr/sbin/mariadbd /usr/sbin/mysqld 2>/dev/null | head -1 || true)
client=$(command -v mariadb || command -v mysql || true)
admin=$(command -v mariadb-admin || command -v mysqladmin || true)

case "$cmd" in
  start)
    port=$3
    install_db=$(command -v mariadb-install-db || command -v mysql_install_db || true)
    if [ -z "$server" ] || [ -z "$install_db" ] || [ -z "$client" ] || [ -z "$admin" ]; then
      echo "MariaDB server or client not installed (Debian packages mariadb-server, mariadb-client)"
      exit 1
    fi
    as_root=()
    [ "$(id -u)" -ne 0 ] || as_root=(--user=root)
    mkdir -p "$dir/data"
    if ! "$install_db" --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
      --skip-test-db "${as_root[@]}" >"$dir/install.log" 2>&1; then
      cat "$dir/install.log"
      exit 1
    fi
    "$server" --no-defaults --datadir="$dir/data" --socket="$sock" --port="$port" \
      --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \
      --skip-name-resolve --innodb-buffer-pool-size=16M "${as_root[@]}" >/dev/null 2>&1 &
    for _ in $(seq 1 150); do
      if "$admin" --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
        "$client" --no-defaults --socket="$sock" -uroot -e "
          CREATE DATABASE travoxa;
          CREATE USER 'edb'@'%' IDENTIFIED BY 'edb-pass';
          GRANT ALL ON travoxa.* TO 'edb'@'%';"
        exit 0
      fi
      if ! kill -0 $! 2>/dev/null; then break; fi
      sleep 0.2
    done
    cat "$dir/error.log" 2>/dev/null || true
    exit 1
    ;;
  stop)
    if [ -f "$dir/mysqld.pid" ]; then
      pid=$(cat "$dir/mysqld.pid")
      "$admin" --no-defaults --socket="$sock" -uroot shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || exit 0
        sleep 0.1
      done
      kill -9 "$pid" 2>/dev/null || true
    fi
    ;;
  *)
    echo "usage: $0 start DIR PORT | stop DIR" >&2
    exit 2
    ;;
esac
