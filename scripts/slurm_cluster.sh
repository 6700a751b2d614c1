#!/usr/bin/env bash
# A throw-away one-node Slurm cluster on this machine, for the transport tests of `dispatch`.
#
#   scripts/slurm_cluster.sh start DIR   # starts munged, slurmctld and slurmd; prints SLURM_CONF=...
#   scripts/slurm_cluster.sh stop DIR    # stops them (by the process ids they wrote under DIR)
#
# Exit status 3: Slurm or munge is not installed; 4: not root.
#
# Everything lives under DIR: munge's own key and socket, slurm.conf with this node's real host
# name and CPU count, state, spool, logs and pid files, and ports of its own (so it never meets a
# cluster the machine may already run). No systemd is needed; it runs as root (slurmd must).
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
dir=$(realpath -m "$2")

. "$(dirname "$0")/daemon_helpers.sh"

stop() {
  stop_pidfile "$dir/slurmd.pid"
  stop_pidfile "$dir/slurmctld.pid"
  stop_pidfile "$dir/munge/munged.pid"
}

fail() {
  echo "slurm_cluster: $1" >&2
  for log in "$dir"/slurmctld.log "$dir"/slurmd.log "$dir"/munge/munged.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  stop
  exit 1
}

start() {
  for program in munged mungekey slurmctld slurmd srun sinfo; do
    command -v "$program" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
    command -v "$program" >/dev/null 2>&1 || { echo "slurm_cluster: $program is missing" >&2; exit 3; }
  done
  if [ "$(id -u)" -ne 0 ]; then
    echo "slurm_cluster: slurmd must run as root to start jobs; not root here" >&2
    exit 4
  fi
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
  chmod 700 "$dir/munge"
  mungekey --create --force --keyfile="$dir/munge/munge.key" >/dev/null
  chmod 600 "$dir/munge/munge.key"
  munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
    --seed-file="$dir/munge/munged.seed" || fail "munged did not start"

  local host node_line ctld_port slurmd_port
  host=$(hostname -s)
  # slurmd reports this machine as it sees it: the real host name, CPU layout and memory.
  node_line=$(slurmd -C | head -n 1)
  ctld_port=$(free_port)
  slurmd_port=$(free_port)
  cat >"$dir/slurm.conf" <<CONF
ClusterName=vantorelle-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
$node_line NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=local Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$dir/slurm.conf"
  slurmctld -f "$SLURM_CONF" -i || fail "slurmctld did not start"
  slurmd -f "$SLURM_CONF" || fail "slurmd did not start"
  for _ in $(seq 300); do
    if [ "$(sinfo -h -o %t 2>/dev/null)" = "idle" ]; then
      echo "SLURM_CONF=$SLURM_CONF"
      return 0
    fi
    sleep 0.2
  done
  fail "the node did not become idle within 60 s"
}

case $action in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
