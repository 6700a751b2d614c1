#!/usr/bin/env bash
# A throw-away sshd on 127.0.0.1, for the transport tests of `dispatch`.
#
#   scripts/ssh_test_server.sh start DIR   # prints PORT=..., IDENTITY=... and KNOWN_HOSTS=...
#   scripts/ssh_test_server.sh stop DIR
#
# Under DIR: a fresh host key and user key, an authorized_keys file holding only that user key,
# a known_hosts file holding only that host key, the configuration, the log and the pid file. It
# accepts only the user key, of the user who started it (root included, with a key only), and
# listens on a free port of the loopback interface. Exit status 3 when sshd is not installed.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
dir=$(realpath -m "$2")
sshd=/usr/sbin/sshd

. "$(dirname "$0")/daemon_helpers.sh"

stop() {
  stop_pidfile "$dir/sshd.pid"
}

start() {
  if [ ! -x "$sshd" ] || ! command -v ssh >/dev/null || ! command -v ssh-keygen >/dev/null; then
    echo "ssh_test_server: sshd, ssh or ssh-keygen is missing (package openssh-server)" >&2
    exit 3
  fi
  mkdir -p "$dir"
  chmod 700 "$dir"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key"
  cp "$dir/user_key.pub" "$dir/authorized_keys"
  # sshd drops privileges into this empty directory; Debian's service creates it at boot.
  if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then mkdir -p -m 755 /run/sshd; fi
  local port
  port=$(free_port)
  cat >"$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
AllowUsers $(id -un)
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
X11Forwarding no
AllowTcpForwarding no
PrintMotd no
LogLevel ERROR
CONF
  echo "[127.0.0.1]:$port $(cat "$dir/host_key.pub")" >"$dir/known_hosts"
  "$sshd" -f "$dir/sshd_config" -E "$dir/sshd.log"
  for _ in $(seq 100); do
    if ssh -F /dev/null -p "$port" -i "$dir/user_key" -o IdentitiesOnly=yes -o BatchMode=yes \
        -o UserKnownHostsFile="$dir/known_hosts" -o StrictHostKeyChecking=yes 127.0.0.1 true \
        2>/dev/null; then
      echo "PORT=$port"
      echo "IDENTITY=$dir/user_key"
      echo "KNOWN_HOSTS=$dir/known_hosts"
      return 0
    fi
    sleep 0.1
  done
  echo "ssh_test_server: sshd did not accept the test key within 10 s" >&2
  cat "$dir/sshd.log" >&2 || true
  stop
  exit 1
}

case $action in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
