# Shared by the scripts that run the program under a private Xvfb (map_session.sh,
# start_marks.sh); sourced, not run. SESSION_NAME names the script in its messages.

# Exits unless each named program file is there and runnable; $1 says which preset builds them.
session_need_files() {
  local preset=$1 f
  shift
  for f in "$@"; do
    [ -x "$f" ] || { echo "$SESSION_NAME: $f is missing; build the $preset preset"; exit 2; }
  done
}

# Exits unless each named tool is on the PATH.
session_need_tools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null || { echo "$SESSION_NAME: $t is missing"; exit 2; }
  done
}

# A temporary folder in $work, and the process ids in $pids stopped and the folder removed at exit.
session_begin() {
  work=$(mktemp -d)
  pids=()
  trap session_end EXIT
}
session_end() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}

# Starts Xvfb on a free display of 1600 x 1000 and waits for its socket: the display's number in
# $d, the server's process id in $xvfb (and in $pids).
session_xvfb() {
  local n
  d=""
  for n in $(seq 300 400); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { d=$n; break; }
  done
  [ -n "$d" ] || { echo "$SESSION_NAME: no free display"; exit 2; }
  Xvfb :$d -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  pids+=($xvfb)
  for _ in $(seq 1 100); do [ -e /tmp/.X11-unix/X$d ] && break; sleep 0.1; done
}
