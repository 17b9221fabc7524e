#!/usr/bin/env bash
# Times the program's start on a drawing as bench/map_session.sh starts it (a private Xvfb, openbox
# started beside the program, a fresh home each run), from the marks of its logs: the start, the
# project begun, the window shown, the first view asked for, the first map drawn, and the desktop's
# file types begun and registered. Times are milliseconds from the start-up log's first line (the
# per-run log's clock is set against it by the line both logs write at the window's making).
#
#   bench/start_marks.sh [COUNT] [RUNS]        (COUNT defaults to 10000, RUNS to 3)
#
# START_MARKS_APP names the program to run (default build/bench/src/app/quorvane; build the bench
# preset's quorvane and qv_cells_write). Needs Xvfb, openbox. Everything it makes is in a temporary
# folder that it removes; it stops what it started by process id.
set -u
cd "$(dirname "$0")/.."
count=${1:-10000}
runs=${2:-3}
app=${START_MARKS_APP:-build/bench/src/app/quorvane}
cells=${START_MARKS_CELLS:-build/bench/tools/qv_cells}
SESSION_NAME=start_marks
. bench/session_common.sh
session_need_files bench "$app" "$cells"
session_need_tools Xvfb openbox
session_begin
"$cells" "$count" 20 "$work/cells.dra" >/dev/null || exit 1

printf '%-6s %8s %8s %8s %8s %8s %8s %8s\n' run project shown view map types registered load
for r in $(seq 1 "$runs"); do
  session_xvfb
  openbox --display :$d >/dev/null 2>&1 &
  wm=$!
  pids+=($wm)
  home="$work/home$r"
  mkdir -p "$home"
  DISPLAY=:$d QUORVANE_HOME="$home" "$app" "$work/cells.dra" >"$work/out$r.txt" 2>&1 &
  prog=$!
  pids+=($prog)
  runlog() { find "$home" -path '*quorvane/log/*/*' -name '*.txt' ! -name 'log.txt' 2>/dev/null | head -1; }
  startlog="$home/.local/state/quorvane/log/log.txt"
  # Until the first map is drawn, then until the file types are registered (at most 5 s more).
  for _ in $(seq 1 1200); do
    f=$(runlog)
    [ -n "$f" ] && grep -q "first map drawn" "$f" && break
    kill -0 $prog 2>/dev/null || break
    sleep 0.05
  done
  for _ in $(seq 1 100); do
    grep -q "associations made" "$startlog" 2>/dev/null && break
    sleep 0.05
  done
  load=$(cut -d' ' -f1 /proc/loadavg)
  f=$(runlog)
  awk -v run="$r" -v load="$load" '
    FNR == 1 { file++; next }
    { line = substr($0, index($0, " ") + 1) }
    file == 1 && !(line in t) { t[line] = $1 }
    file == 1 && line ~ /^TvantorForm start/ { off = $1 }
    file == 2 && !view && line ~ /first view asked|doNavigate TDelayedEvent/ { view = $1 + off }
    file == 2 && !map && line ~ /first map drawn/ { map = $1 + off }
    END {
      printf "%-6s %8s %8s %8s %8s %8s %8s %8s\n", run, t["project create"], t["shown"], \
        view == "" ? "-" : view, map == "" ? "-" : map, t["makeAssociations"], \
        ("associations made" in t) ? t["associations made"] : "-", load
    }' "$startlog" "$f"
  kill $prog $wm $xvfb 2>/dev/null
  wait $prog $wm $xvfb 2>/dev/null
done
