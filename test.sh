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
# No source includes a header from the folder of a library it does not link (a wrong-way include
# between layers).
cmake --graphviz=build/ci/layers.dot build/ci >/dev/null
tools/layer_includes.py build/ci
step_done build

# Peers come from Debian (/usr/bin first, ahead of any other python3); outputs a person may look at
# (rendered PNGs) go under the build folder.
export PATH="/usr/bin:$PATH"
export QV_BUILD_DIR="$PWD/build/ci"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The tests run in a home of their own: settings a fixture writes before its own services exist
# never reach the settings of the user running them.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"; report_times' EXIT
HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" XDG_DATA_HOME="$test_home/.local/share" \
  XDG_STATE_HOME="$test_home/.local/state" XDG_CACHE_HOME="$test_home/.cache" ctest --preset ci -j "$jobs"
rm -rf "$test_home"
step_done tests

# The wait window's painter thread under ThreadSanitizer: only its test program is built so.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target qv_waitwin_tests
TSAN_OPTIONS=halt_on_error=1 QV_TEST_DATA="$PWD/tests/data" build/tsan/tests/waitwin/qv_waitwin_tests --gtest_brief=1
step_done tsan

# The metafile player under libFuzzer (clang) for a few seconds from the seed corpus; new inputs
# go to a temporary folder, the seeds stay as they are, and a failing input is kept in build/fuzz.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target metafile_fuzz snapshot_fuzz macro_fuzz \
  geotiff_fuzz trailer_fuzz jpeg2000_fuzz gridref_fuzz projdef_fuzz
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"; report_times' EXIT
build/fuzz/fuzz/metafile_fuzz -max_total_time=15 -seed=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/ "$corpus" tests/data/metafile_seeds
# The object-collection snapshot reader, the same way from its own seeds.
mkdir "$corpus/snapshot"
build/fuzz/fuzz/snapshot_fuzz -max_total_time=10 -seed=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/ "$corpus/snapshot" tests/data/snapshot_seeds
# The macro language (command groups, script runs, batches) for a minute from the tests' scripts.
mkdir "$corpus/macro"
build/fuzz/fuzz/macro_fuzz -max_total_time=60 -seed=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/ "$corpus/macro" tests/data/macro_seeds
# The raster unit's readers of image files: TIFF directories and GeoTIFF tags, the calibration
# trailer with its six-byte reals, and JPEG 2000 boxes, headers and windows.
for target in geotiff trailer jpeg2000; do
  mkdir "$corpus/$target"
  TMPDIR="$corpus" build/fuzz/fuzz/${target}_fuzz -max_total_time=10 -seed=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz/ "$corpus/$target" "tests/data/${target}_seeds"
done
# The national grid's tile names and typed references.
mkdir "$corpus/gridref"
build/fuzz/fuzz/gridref_fuzz -max_total_time=5 -seed=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/ "$corpus/gridref" tests/data/gridref_seeds
# Projection definition strings.
mkdir "$corpus/projdef"
build/fuzz/fuzz/projdef_fuzz -max_total_time=5 -seed=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/ "$corpus/projdef" tests/data/projdef_seeds
step_done fuzz
