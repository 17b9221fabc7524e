#!/usr/bin/env bash
# Installs what is missing, builds the CI configuration (sanitizers on), checks formatting and runs
# every test. Exits non-zero on any failure. Prints the time of each step at the end.
set -euo pipefail
cd "$(dirname "$0")"

steps=()
step_start=$SECONDS
step_done() {
  steps+=("$1 $((SECONDS - step_start)) s")
  step_start=$SECONDS
}
report_times() {
  [ ${#steps[@]} -gt 0 ] && echo "test.sh times: ${steps[*]}"
}
trap report_times EXIT

scripts/install-deps
step_done install

jobs=$(nproc)

# Formatting of our C++ sources.
mapfile -t cxx < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests bench tools -name '*.cpp' -o -name '*.h')
if [ ${#cxx[@]} -gt 0 ]; then
  if ! clang-format-14 --dry-run --Werror "${cxx[@]}"; then
    echo "test.sh: formatting differs from .clang-format (run: clang-format-14 -i <files>)" >&2
    exit 1
  fi
fi
step_done format

# The compiler cache hits across clones of the tree: paths are hashed relative to the source root and
# the build folder is left out of the hash.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
# Every source that shares a unit of the CI build with others is parsed and checked on its own as
# well: one that leans on an include of the source before it fails here.
cmake --build --preset ci -j "$jobs" --target qv_include_check
# No source includes a header from the folder of a library it does not link (a wrong-way include
# between layers).
cmake --graphviz=build/ci/layers.dot build/ci >/dev/null
tools/layer_includes.py build/ci
step_done build

# Peers come from Debian (/usr/bin first, ahead of any other python3); outputs a person may look at
# (rendered PNGs) go under the build folder.
export PATH="/usr/bin:$PATH"
export QV_BUILD_DIR="$PWD/build/ci"
# Every allocation records its caller's stack: ten frames name the caller in a report and cost a
# third less than the default thirty in the allocation-heavy tests.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=10
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Half as many test programs again as there are cores, and at least two more than there are: a fifth
# of the time a program waits on a peer, a converter or the display rather than computing, and the
# tests hold on a loaded machine.
extra_jobs=$(((jobs + 1) / 2))
[ "$extra_jobs" -ge 2 ] || extra_jobs=2
test_jobs=$((jobs + extra_jobs))
# The tests run in a home of their own: settings a fixture writes before its own services exist
# never reach the settings of the user running them.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"; report_times' EXIT
HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" XDG_DATA_HOME="$test_home/.local/share" \
  XDG_STATE_HOME="$test_home/.local/state" XDG_CACHE_HOME="$test_home/.cache" ctest --preset ci -j "$test_jobs"
rm -rf "$test_home"
step_done tests

# The wait window's painter thread under ThreadSanitizer: only its test program is built so.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target qv_waitwin_tests
TSAN_OPTIONS=halt_on_error=1 QV_TEST_DATA="$PWD/tests/data" build/tsan/tests/waitwin/qv_waitwin_tests --gtest_brief=1
step_done tsan

# Every reader of a file from outside or from the user under libFuzzer (the CI build's fuzz
# targets), for a few seconds each from its seeds in tests/data/<name>_seeds: new inputs go to a
# temporary folder, the seeds stay as they are, and a failing input is kept in build/ci/fuzz.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"; report_times' EXIT
# The readers' scratch files go under TMPDIR, inside the corpus folder: libFuzzer ends a timed run
# without the exit handlers that would remove them.
# As many targets run at once as there are cores (at most four), each writing to its own log: the
# log of a target that fails is printed whole and the others are stopped.
fuzz_slots=$((jobs < 4 ? jobs : 4))
declare -A fuzz_running=()
fuzz_reap() { # waits for one running target
  local pid=0 rc=0
  wait -n -p pid || rc=$?
  local name=${fuzz_running[$pid]}
  unset "fuzz_running[$pid]"
  if [ "$rc" -ne 0 ]; then
    cat "$corpus/$name.log" >&2
    echo "test.sh: fuzz target $name failed (exit $rc)" >&2
    if [ ${#fuzz_running[@]} -gt 0 ]; then
      kill "${!fuzz_running[@]}" 2>/dev/null || true
    fi
    wait || true
    exit "$rc"
  fi
  echo "fuzz $name: $(grep -E '^Done [0-9]+ runs' "$corpus/$name.log" || tail -n 1 "$corpus/$name.log")"
}
fuzz() { # name, seconds on a machine of four cores or more
  mkdir "$corpus/$1" "$corpus/$1.tmp"
  # With fewer slots each target runs for its share of the same wall time (at least two seconds,
  # every seed still read first), so the step takes as long on two cores as on four.
  # An input counts as hung after 25 s: a sanitized input of a few seconds may take three times
  # as long on a loaded machine.
  local seconds=$(($2 * fuzz_slots / 4))
  [ "$seconds" -ge 2 ] || seconds=2
  TMPDIR="$corpus/$1.tmp" QUORVANE_HOME="$corpus/$1.tmp" "build/ci/fuzz/$1_fuzz" -max_total_time="$seconds" -seed=1 -timeout=25 \
    -rss_limit_mb=2048 -artifact_prefix=build/ci/fuzz/ "$corpus/$1" "tests/data/$1_seeds" >"$corpus/$1.log" 2>&1 &
  fuzz_running[$!]=$1
  if [ ${#fuzz_running[@]} -ge "$fuzz_slots" ]; then
    fuzz_reap
  fi
}
fuzz metafile 15
fuzz snapshot 10
# The macro language (command groups, script runs, batches) for a minute from the tests' scripts.
fuzz macro 60
for reader in dra project page styles legacystyle syb stl dbf csv xml xlsx zip gpx png jpeg tiff gif bmp ico; do
  fuzz "$reader" 4
done
# The raster unit's readers: TIFF directories and GeoTIFF tags, the calibration trailer with its
# six-byte reals, and JPEG 2000 boxes, headers and windows.
for reader in geotiff trailer jpeg2000; do
  fuzz "$reader" 10
done
# Raster tile sets: the level list, the level chosen for a view and its tiles decoded.
fuzz tileset 10
# The shapefile reader (one input cut into .shp, .shx and .dbf): whole, by area through the box
# index, and for its bounds.
fuzz shp 10
# The GeoPackage geometry blob decoders, single and multi, for every object type.
fuzz gpkg_blob 5
# GeoPackage files: schema, names, types, extents, indexes and views, read whole, through the
# direct layer and as VectorMap Local tiles.
fuzz gpkg 10
# The national GML products and plain GML, the first byte picking the products accepted.
fuzz gml 5
# The Zoomstack renderer over mutated GeoPackages of the product's layers.
fuzz zoomstack 10
# The DXF reader: sections, blocks with attributes, inserts nested and looping.
fuzz dxf 5
# The KML, OSM XML and GeoJSON readers, and the KML and OSM writers over what they read.
for reader in kml osm geojson; do
  fuzz "$reader" 5
done
# The coordinate system a data file names (projection files, GeoJSON, GeoPackage rows).
fuzz filesystem 5
# The WMS client's capabilities parser and the three-word address service's reply scanner.
for reader in wms_capabilities w3w_reply; do
  fuzz "$reader" 10
done
# The national grid's tile names and typed references, projection definition strings, and the
# WKT the EPSG table is made from.
for reader in gridref projdef wkt; do
  fuzz "$reader" 5
done
# The terrain grids: ASCII grids whole and for their bounds, XYZ lattices, .ter files loaded whole
# and read sample by sample.
for reader in arcgrid xyzgrid ter terread; do
  fuzz "$reader" 5
done
# The terrain database: names, cell sizes, boxes, node counts and blobs of any value.
fuzz terlite 5
# The index file of a vector tile folder, read and written back.
fuzz vecindex 5
# SRTM and DTED tiles by their names and sizes, and the triangulated surface's text file.
for reader in hgt dted tin; do
  fuzz "$reader" 5
done
# VectorMap Local tiles: the product's tables, whole and by box.
fuzz vml 3
# The small settings files; the web layers' tile caches and layer files; the earlier versions'
# files converted; rich text (read, written and written again, and kept by a page's items); the
# page part files (collar, legend, template, page); terrain tile folders read and contoured.
for reader in settings tilecache weblayer legacy richtext pageparts tertiles; do
  fuzz "$reader" 3
done
while [ ${#fuzz_running[@]} -gt 0 ]; do
  fuzz_reap
done
step_done fuzz
