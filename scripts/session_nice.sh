# Shared by the scripts that start work in a session of its own (source it).
#
# Under Linux's autogroup scheduling (/proc/sys/kernel/sched_autogroup_enabled) the CPU is shared
# out between sessions before the processes in them, so a nice value ranks a process against its
# own session alone: `setsid nice -n 19 CMD` takes a whole session's part of a loaded machine, as
# much as any program started from a terminal. Each session's group has a nice value of its own
# (0 when the session is made), which ranks the whole session against the others.

# Gives the session that process PID leads the nice value NICE (-20 to 19; below 0 needs root),
# for it and everything it starts: `setsid nice -n 19 CMD & session_nice $! 19` yields to the
# rest of the machine. Does nothing where the scheduler does not share by session. Unprivileged
# users may make one such change a tenth of a second across the machine: a change turned away is
# tried again for up to 5 s. Fails when PID leads no session, whose group is its starter's.
session_nice() {
  local pid=$1 nice=$2 session _
  [ "$(cat /proc/sys/kernel/sched_autogroup_enabled 2>/dev/null)" = 1 ] || return 0
  # The fields of /proc/PID/stat after the command name: state, parent, group, session.
  session=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f4)
  if [ "$session" != "$pid" ]; then
    echo "session_nice: process $pid leads no session" >&2
    return 1
  fi
  for _ in $(seq 50); do
    { echo "$nice" >"/proc/$pid/autogroup"; } 2>/dev/null && return 0
    sleep 0.1
  done
  echo "session_nice: could not give the session of process $pid the nice value $nice" >&2
  return 1
}
