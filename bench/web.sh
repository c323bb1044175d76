#!/usr/bin/env bash
# The browser build against the native one: the typical and wide workloads
# (bench/make_bench_images) extracted by the site's worker in headless
# Chromium and by the release tunerip, each in a fresh folder; the ratio of
# the medians. The browser's figure is the tool's main alone (the module's
# start and the image's copy into its file system left out), for the first
# image of a drop and for a second one; the native figure is the whole
# process, start-up included.
#
#   bench/web.sh [RUNS]    RUNS timed runs of each (default 7; five times as
#                          many for the typical image)
#
# Environment:
#   TUNERIP_BENCH_BUILD   native build folder (default: build-bench)
#   TUNERIP_WEB_BUILD     the web preset's build folder (default: build/web),
#                         built already: cmake --workflow --preset web
#   TUNERIP_BENCH_TMP     where the scratch folder goes (default: $TMPDIR or /tmp)
#   TUNERIP_CHROMIUM      the browser (default: chromium on PATH)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
build=${TUNERIP_BENCH_BUILD:-$root/build-bench}
web=${TUNERIP_WEB_BUILD:-$root/build/web}
if [ ! -f "$web/site/worker.js" ] || [ ! -d "$web/web/npm/node_modules/puppeteer-core" ]; then
  echo "web.sh: no site in $web: build it first (cmake --workflow --preset web)" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTUNERIP_BUILD_TESTS=OFF -DTUNERIP_BENCH=ON >/dev/null
cmake --build "$build" --target tunerip make_bench_images --parallel >/dev/null

scratch=$(mktemp -d "${TUNERIP_BENCH_TMP:-${TMPDIR:-/tmp}}/tunerip-web-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench/make_bench_images" "$scratch"
rm -f "$scratch/deep.d88"

# Wall time of one native run in microseconds, in a fresh folder, as
# bench/run.sh takes it: EPOCHREALTIME needs no fork.
native_us() {
  local image=$1 out=$scratch/out
  rm -rf "$out" && mkdir "$out"
  pushd "$out" >/dev/null
  local t0=${EPOCHREALTIME//[!0-9]/}
  "$build/tool/tunerip" "$image" >/dev/null 2>&1
  local t1=${EPOCHREALTIME//[!0-9]/}
  popd >/dev/null
  rm -rf "$out"
  echo $((t1 - t0))
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

web_rows=$(NODE_PATH="$web/web/npm/node_modules" TUNERIP_SITE="$web/site" TUNERIP_SCRATCH="$scratch" \
  node "$root/bench/web_bench.js" "$runs" "$scratch/typical.d88" "$scratch/wide.d88")
printf '%-8s %10s %10s %10s %7s %7s %7s %7s\n' workload web_ms warm_ms native_ms ratio w_ratio target files
while read -r name web_ms warm_ms files; do
  n=$runs
  [ "$name" = typical ] && n=$((5 * runs))
  native_us "$scratch/$name.d88" >/dev/null
  times=()
  for ((i = 0; i < n; ++i)); do times+=("$(native_us "$scratch/$name.d88")"); done
  awk -v n="$name" -v w="$web_ms" -v h="$warm_ms" -v m="$(median "${times[@]}")" -v f="$files" \
    'BEGIN {m /= 1000; printf "%-8s %10.1f %10.1f %10.1f %7.2f %7.2f %7s %7s\n", n, w, h, m, w / m, h / m, "3.0", f}'
done <<<"$web_rows"
echo "tunerip $(git -C "$root" describe --always --dirty 2>/dev/null || echo ?), $runs runs (typical: $((5 * runs))), medians"
echo "web_ms: the tool's main in a fresh worker of the site, headless Chromium (the first image of a drop);"
echo "warm_ms: the same for the second image of that drop; native_ms: the native process, wall time"
echo "ratio: web_ms / native_ms (target 3); w_ratio: warm_ms / native_ms"
