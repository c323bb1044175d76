#!/usr/bin/env bash
# The browser build against the native one: the typical and wide workloads
# (bench/make_bench_images) extracted by the site's worker in headless
# Chromium and by the release tunerip, each in a fresh folder; the ratio of
# the medians. The browser's figure is the tool's main alone (the module's
# start and the image's copy into its file system left out); the native
# figure is the whole process, start-up included.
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

NODE_PATH="$web/web/npm/node_modules" TUNERIP_SITE="$web/site" TUNERIP_NATIVE="$build/tool/tunerip" \
  TUNERIP_SCRATCH="$scratch" node "$root/bench/web_bench.js" "$runs" "$scratch/typical.d88" "$scratch/wide.d88"
echo "tunerip $(git -C "$root" describe --always --dirty 2>/dev/null || echo ?), $runs runs (typical: $((5 * runs))), medians"
echo "web_ms: the tool's main in the site's worker, headless Chromium; native_ms: the native process, wall time"
