#!/usr/bin/env bash
# The page against the native tool: the typical, wide and deep workloads
# (bench/make_bench_images) given to the site in headless Chromium through
# its file picker, as a user gives them, and extracted by the release
# tunerip with the page's arguments (`--json -b`), each in a fresh folder.
# For the page: the time from the picker to "Done" (every file listed and
# downloadable), the time from the image's ZIP button to the ZIP made, and
# the browser's peak memory over the idle page (the PSS of all its
# processes); the medians of RUNS runs after one untimed one, each in a
# fresh page, the memory's in RUNS more (sampling it slows the browser).
#
#   bench/web.sh [RUNS]    RUNS timed runs of each and RUNS sampled (default
#                          5; five times as many native runs)
#
# Environment:
#   TUNERIP_BENCH_BUILD   native build folder (default: build-bench)
#   TUNERIP_WEB_BUILD     the web preset's build folder (default: build/web),
#                         built already: cmake --workflow --preset web
#   TUNERIP_BENCH_TMP     where the scratch folder goes (default: $TMPDIR or /tmp)
#   TUNERIP_CHROMIUM      the browser (default: chromium on PATH)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=${TUNERIP_BENCH_BUILD:-$root/build-bench}
web=${TUNERIP_WEB_BUILD:-$root/build/web}
if [ ! -f "$web/site/worker.js" ] || [ ! -d "$web/web/npm/node_modules/puppeteer-core" ]; then
  echo "web.sh: no site in $web: build it first (cmake --workflow --preset web)" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTUNERIP_BUILD_TESTS=OFF -DTUNERIP_BENCH=ON >/dev/null
cmake --build "$build" --target tunerip make_bench_images --parallel 6 >/dev/null

scratch=$(mktemp -d "${TUNERIP_BENCH_TMP:-${TMPDIR:-/tmp}}/tunerip-web-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench/make_bench_images" "$scratch"

# Wall time of one native run in microseconds, in a fresh folder, as
# bench/run.sh takes it: EPOCHREALTIME needs no fork. The image is linked
# into the folder, so that -b writes beside it.
native_us() {
  local image=$1 out=$scratch/out
  rm -rf "$out" && mkdir "$out"
  ln -s "$image" "$out/$(basename "$image")"
  pushd "$out" >/dev/null
  local t0=${EPOCHREALTIME//[!0-9]/}
  "$build/tool/tunerip" --json -b -- "$(basename "$image")" >/dev/null 2>&1
  local t1=${EPOCHREALTIME//[!0-9]/}
  popd >/dev/null
  rm -rf "$out"
  echo $((t1 - t0))
}
# The bytes a native run writes.
written_bytes() {
  local image=$1 out=$scratch/out
  rm -rf "$out" && mkdir "$out"
  ln -s "$image" "$out/$(basename "$image")"
  (cd "$out" && "$build/tool/tunerip" --json -b -- "$(basename "$image")" 2>/dev/null) |
    awk -F'"size":' '/"type":"file"/ {split($2, v, ","); n += v[1]} END {print n + 0}'
  rm -rf "$out"
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

web_rows=$(NODE_PATH="$web/web/npm/node_modules" TUNERIP_SITE="$web/site" TUNERIP_SCRATCH="$scratch" \
  node "$root/bench/web_bench.js" "$runs" "$scratch/typical.d88" "$scratch/wide.d88" "$scratch/deep.d88")
printf '%-8s %9s %9s %6s %8s %8s %8s %8s %9s %9s %7s\n' workload done_ms native_ms ratio zip_ms zip_MB/s \
  peak_MB run_MB limit_MB written_MB files
while read -r name done_ms zip_ms zip_bytes peak_mb run_mb idle_mb files; do
  native_us "$scratch/$name.d88" >/dev/null
  times=()
  for ((i = 0; i < 5 * runs; ++i)); do times+=("$(native_us "$scratch/$name.d88")"); done
  awk -v n="$name" -v d="$done_ms" -v z="$zip_ms" -v zb="$zip_bytes" -v p="$peak_mb" -v r="$run_mb" -v f="$files" \
    -v m="$(median "${times[@]}")" -v w="$(written_bytes "$scratch/$name.d88")" \
    'BEGIN {m /= 1000; w /= 1e6; printf "%-8s %9.1f %9.1f %6.2f %8.1f %8.0f %8.1f %8.1f %9.1f %9.1f %7s\n",
            n, d, m, d / m, z, zb / 1e6 / (z / 1000), p, r, 2 * w + 150, w, f}'
done <<<"$web_rows"
echo "tunerip $(git -C "$root" describe --always --dirty 2>/dev/null || echo ?), $runs runs ($((5 * runs)) native), medians"
echo "done_ms: the picker to \"Done\" in the page; native_ms: the native process, wall time; ratio: done_ms / native_ms"
echo "(target 3); zip_ms: the image's ZIP button to the ZIP made; peak_MB: the browser's peak PSS over the idle page"
echo "(run_MB: the same until \"Done\");"
echo "limit_MB: its target, twice the bytes written plus 150 MB"
