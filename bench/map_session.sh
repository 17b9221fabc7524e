#!/usr/bin/env bash
# Times the program as a person meets it on a large drawing. Under a private Xvfb with a window
# manager, the release build opens a drawing of COUNT small polygons (qv_cells: 20 m cells, 12
# vertices each) as a layer, or with --live as the live layer of a project, or with --gpkg the same
# number of 12-vertex cells that ogr2ogr wrote into a GeoPackage table (with its spatial index) as a
# layer of a project, read from the file view by view; then the arrow keys
# pan the map, the wheel zooms it, the pan tool drags it, a polygon is drawn with the polygon
# tool, the tool box's undo arrow takes it away again (its redo arrow puts it back and the undo
# takes it away once more), a point is put with the point tool and taken away again, and F1
# saves the project; a second polygon is drawn and F1 pressed again (the save that follows a
# save). The program logs how long the screen took
# to change after each input (QUORVANE_INPUT_LATENCY); the script waits for each line before the
# next input, a little past the tool manager's 200 ms redraw throttle, and prints what was done
# beside each line as it comes.
#
#   bench/map_session.sh [--live | --gpkg] [COUNT]        (COUNT defaults to 200000)
#
# With MAP_SESSION_LOG set to a file name, the program's log is copied there at the end; with
# MAP_SESSION_BUILD set to a build folder, its program is run instead of build/release's (the bench
# preset's is as optimised). With MAP_SESSION_OPEN_ONLY=1 the script stops at the first map and
# prints the log's lines up to it (the opening's own marks), the load average beside them.
#
# Needs the release build (cmake --preset release && cmake --build --preset release --target
# quorvane qv_cells_write; the second writes tools/qv_cells), Xvfb, openbox and xdotool.
# Everything it makes is in a temporary folder that it removes; it stops what it started by
# process id.
set -u
cd "$(dirname "$0")/.."
live=0
gpkg=0
count=200000
for a in "$@"; do
  case $a in
    --live) live=1 ;;
    --gpkg) gpkg=1 ;;
    *) count=$a ;;
  esac
done
build=${MAP_SESSION_BUILD:-build/release}
app=$build/src/app/quorvane
cells=$build/tools/qv_cells
SESSION_NAME=map_session
. bench/session_common.sh
session_need_files release "$app" "$cells"
session_need_tools Xvfb openbox xdotool $([ $gpkg = 1 ] && echo ogr2ogr)
session_begin

# The drawing, and for the live layer a project whose live objects it is, fitted in the view.
"$cells" "$count" 20 "$work/cells.dra" || exit 1
cols=$(awk -v n="$count" 'BEGIN { c = int(sqrt(n * 1.6)); if (c * c < n * 1.6) c++; print c }')
rows=$(( (count + cols - 1) / cols ))
cx=$(( 500000 + cols * 10 ))
cy=$(( 200000 + rows * 10 ))
if [ $live = 1 ]; then
  cp "$work/cells.dra" "$work/map.livelayer"
  printf '[Project]\r\nread only=no\r\n[Map]\r\ncentre x=%s\r\ncentre y=%s\r\nscale=%s\r\n' \
    "$cx" "$cy" 35000 > "$work/map.geo"
  open="$work/map.geo"
elif [ $gpkg = 1 ]; then
  # The cells on the same grid, as text with their shapes for ogr2ogr.
  awk -v n="$count" -v cols="$cols" 'BEGIN {
    print "id,wkt"
    for (k = 0; k < n; k++) {
      x = 500000 + (k % cols) * 20 + 10; y = 200000 + int(k / cols) * 20 + 10
      s = k + 1 ",\"POLYGON(("
      for (v = 0; v <= 12; v++) {
        a = (v % 12) * 3.14159265358979 / 6
        s = s sprintf("%s%.2f %.2f", v ? "," : "", x + 8 * cos(a), y + 8 * sin(a))
      }
      print s "))\""
    }
  }' > "$work/cells.csv"
  ogr2ogr -f GPKG "$work/cells.gpkg" "$work/cells.csv" -nln cells -a_srs EPSG:27700 \
    -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nlt POLYGON || exit 1
  printf '[Project]\r\nread only=no\r\n[Map]\r\ncentre x=%s\r\ncentre y=%s\r\nscale=%s\r\nlayers=1\r\n[Map-layer 1]\r\nname=Cells\r\nfile type=gpkg\r\ndirectory=%s/\r\nfiles=1\r\nfile 1=cells.gpkg|cells\r\n' \
    "$cx" "$cy" 35000 "$work" > "$work/map.geo"
  open="$work/map.geo"
else
  open="$work/cells.dra"
fi
# The first whole drawing of the project's view (the window's layout draws before it, of no view
# of the drawing, and their marks are not it).
drawn="first map drawn"

session_xvfb
export DISPLAY=:$d
openbox >/dev/null 2>&1 &
pids+=($!)

home="$work/home"
mkdir -p "$home"
layout="$work/layout.txt"
QUORVANE_HOME="$home" QUORVANE_INPUT_LATENCY=1 QUORVANE_TEST_LAYOUT="$layout" \
  "$app" "$open" >"$work/out.txt" 2>&1 &
app_pid=$!
pids+=($app_pid)

# The run's own log, in the user's folder of the log folder ("log.txt" beside it is the start-up
# log and the copy of an earlier run).
logfile() { find "$home" -path '*quorvane/log/*/*' -name '*.txt' ! -name 'log.txt' 2>/dev/null | head -1; }
# Waits until the log holds at least $2 lines matching $1; at most $3 seconds.
wait_log() {
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    local f
    f=$(logfile)
    if [ -n "$f" ] && [ "$(grep -c -- "$1" "$f")" -ge "$2" ]; then return 0; fi
    kill -0 $app_pid 2>/dev/null || { echo "map_session: the program ended"; return 1; }
    sleep 0.1
  done
  echo "map_session: no \"$1\" in the log after $3 s"
  return 1
}
shown() {
  local n
  n=$(grep -c -- "input to screen" "$(logfile)" 2>/dev/null)
  echo "${n:-0}"
}
box() { grep "^$1=" "$layout" | head -1 | cut -d= -f2; }
centre() { echo "$1" | awk -F, '{ printf "%d %d", ($1 + $3) / 2, ($2 + $4) / 2 }'; }

# Until the program is idle: it has used no processor time for half a second (a drawing can run
# for seconds without a line in the log).
cpu() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat" 2>/dev/null; }
quiet() {
  local used=-1
  while [ "$used" != "$(cpu)" ]; do
    used=$(cpu)
    sleep 0.5
  done
}

# Opened and drawn, then idle.
wait_log "$drawn" 1 600 || exit 1
echo "$count polygons, $([ $live = 1 ] && echo 'the live layer' || ([ $gpkg = 1 ] && echo 'a GeoPackage layer') || echo 'a passive layer'):"
grep -- "$drawn" "$(logfile)" | head -1 | sed 's/^/  first map: /'
if [ -n "${MAP_SESSION_OPEN_ONLY:-}" ]; then
  awk -v mark="$drawn" '{ print "  log: " $0 } index($0, mark) { exit }' "$(logfile)"
  echo "  processor time by then: $(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f s (user %.2f, system %.2f)", ($14 + $15) / hz, $14 / hz, $15 / hz }' "/proc/$app_pid/stat")"
  echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ -n "${MAP_SESSION_LOG:-}" ]; then cp "$(logfile)" "$MAP_SESSION_LOG"; fi
  exit 0
fi
quiet
until [ -s "$layout" ] && grep -q '^tool 6=' "$layout"; do sleep 0.1; done
read -r vx vy <<<"$(centre "$(box view)")"
xdotool mousemove "$vx" "$vy"
quiet

results=()
# One input on an idle program, then its line, then idle again. Beside the program's own time
# from the input to the first changed screen, the time from the input to the end of the first
# drawing of the map or the live layer that followed it (the log's lines start with milliseconds
# since the start; the input's time is its line's less the time it gives).
act() {
  local what=$1
  shift
  quiet
  local before
  before=$(shown)
  xdotool "$@"
  if wait_log "input to screen" $((before + 1)) 120; then
    quiet
    local f
    f=$(logfile)
    local line
    line=$(grep -- "input to screen" "$f" | tail -1)
    local drawn_after
    drawn_after=$(awk -v at="${line%% *}" -v ms="${line##*, }" '
      BEGIN { at -= ms + 0 }
      $1 >= at && (/layer draw end/ || /redrawlive g/) { print $1 - at " ms"; exit }' "$f")
    results+=("$(printf '%-30s %-44s drawn after %s' "$what" "${line#* input to screen: }" \
      "${drawn_after:-(no drawing)}")")
  else
    results+=("$(printf '%-30s no change on the screen' "$what")")
  fi
  echo "  ${results[-1]}"
}

for k in Left Right Up Down Left Right; do
  act "arrow key $k (pan)" key "$k"
done
act "wheel away (zoom in)" click 4
act "wheel towards (zoom out)" click 5
# A drag with the pan tool moves the map by 200 x 100 pixels, then back.
read -r px py <<<"$(centre "$(box 'tool 1')")"
act "pan tool chosen" mousemove "$px" "$py" click 1
act "drag pan" mousemove "$vx" "$vy" mousedown 1 mousemove $((vx + 100)) $((vy + 50)) \
  mousemove $((vx + 200)) $((vy + 100)) mouseup 1
act "drag pan back" mousemove $((vx + 200)) $((vy + 100)) mousedown 1 \
  mousemove $((vx + 100)) $((vy + 50)) mousemove "$vx" "$vy" mouseup 1
read -r tx ty <<<"$(centre "$(box 'tool 6')")"
act "polygon tool chosen" mousemove "$tx" "$ty" click 1
act "first vertex" mousemove $((vx - 60)) $((vy + 40)) click 1
act "second vertex" mousemove $((vx + 60)) $((vy + 40)) click 1
act "third vertex" mousemove "$vx" $((vy - 60)) click 1
act "right click: polygon finished" click 3
read -r ux uy <<<"$(centre "$(box undo)")"
act "undo arrow: polygon undone" mousemove "$ux" "$uy" click 1
read -r rx ry <<<"$(centre "$(box redo)")"
act "redo arrow: polygon back" mousemove "$rx" "$ry" click 1
act "undo arrow: polygon undone" mousemove "$ux" "$uy" click 1
read -r ox oy <<<"$(centre "$(box 'tool 8')")"
act "point tool chosen" mousemove "$ox" "$oy" click 1
act "point added" mousemove $((vx + 30)) $((vy + 30)) click 1
act "undo arrow: point undone" mousemove "$ux" "$uy" click 1
act "polygon tool chosen" mousemove "$tx" "$ty" click 1
# F1 saves the project (for the live layer, the layer's file with it): the screen changes when
# the save has ended (the caption and the done badge).
act "F1: project saved" key F1
# A second polygon and F1 again: the project's file was written by the first save, so this one
# copies the objects that did not change and writes the new one.
act "first vertex" mousemove $((vx - 40)) $((vy + 20)) click 1
act "second vertex" mousemove $((vx + 40)) $((vy + 20)) click 1
act "third vertex" mousemove "$vx" $((vy - 40)) click 1
act "right click: polygon finished" click 3
act "F1 again: the change saved" key F1

echo "$count polygons, $([ $live = 1 ] && echo 'the live layer' || ([ $gpkg = 1 ] && echo 'a GeoPackage layer') || echo 'a passive layer'), all together:"
f=$(logfile)
grep -- "$drawn" "$f" | head -1 | sed 's/^/  log: /'
for r in "${results[@]}"; do echo "  $r"; done
# The program's log kept, when asked for, for a closer look.
if [ -n "${MAP_SESSION_LOG:-}" ]; then cp "$f" "$MAP_SESSION_LOG"; fi
