#!/usr/bin/env bash
# Benchmark of the release tunerip against the cost of moving the same bytes
# with cat and cp, and against the least a program can spend making the same
# files (bench/create_floor), measured side by side in one run.
#
#   bench/run.sh [RUNS]    RUNS timed runs of each command (default 7; five
#                          times as many for the typical image)
#
# Environment:
#   TUNERIP_BENCH_BUILD   build folder (default: build-bench in the source tree)
#   TUNERIP_BENCH_TMP     where the scratch folder goes (default: $TMPDIR or /tmp)
#   TUNERIP_BENCH_TOOL    a tunerip binary to time in place of the one built
#                         (an earlier build, to compare)
#   TUNERIP_BENCH_SYSCALLS
#                         strace (default): exact count of the calls on the
#                         image's descriptor; perf: tracepoint counts of read,
#                         lseek and close on descriptor 3, which also catch the
#                         dynamic loader's few calls but cost no slowdown (for
#                         readers that make millions of calls); off: skip.
#                         The calls per output file are always counted with
#                         strace when it is there.
#   TUNERIP_BENCH_STREAMS on (default): also the streams table, the tool's
#                         peak memory and time on streams that run far past
#                         their disks (needs gzip); off: skip it; only: that
#                         table alone.
#   TUNERIP_BENCH_JSON    on (default): also the --json table, each workload
#                         run plainly and with --json, interleaved, standard
#                         output into a file; off: skip it; only: that table
#                         alone.
#
# Needs cmake, a C++ compiler, GNU time (/usr/bin/time, Debian package
# "time") and strace or perf.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
build=${TUNERIP_BENCH_BUILD:-$root/build-bench}
syscalls=${TUNERIP_BENCH_SYSCALLS:-strace}
streams=${TUNERIP_BENCH_STREAMS:-on}
json=${TUNERIP_BENCH_JSON:-on}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTUNERIP_BUILD_TESTS=OFF -DTUNERIP_BENCH=ON >/dev/null
cmake --build "$build" --target tunerip gather_chains make_bench_images create_floor --parallel >/dev/null
tool=${TUNERIP_BENCH_TOOL:-$build/tool/tunerip}
create_floor=$build/bench/create_floor

scratch=$(mktemp -d "${TUNERIP_BENCH_TMP:-${TMPDIR:-/tmp}}/tunerip-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench/make_bench_images" "$scratch"

# Wall time of one command in microseconds, in $elapsed. EPOCHREALTIME
# needs no fork, so the figure holds only the command's own process.
elapsed=0
time_in() {
  local dir=$1
  shift
  pushd "$dir" >/dev/null
  local t0=${EPOCHREALTIME//[!0-9]/}
  "$@" >/dev/null 2>&1
  local t1=${EPOCHREALTIME//[!0-9]/}
  popd >/dev/null
  elapsed=$((t1 - t0))
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

fresh_dir() {
  rm -rf "$1"
  mkdir -p "$1"
}

# Peak resident set of the tool, KiB.
peak_rss() {
  local image=$1 out=$scratch/rss
  fresh_dir "$out"
  (cd "$out" && /usr/bin/time -f %M -o "$scratch/rss.txt" "$tool" "$image" >/dev/null 2>&1)
  cat "$scratch/rss.txt"
}

# System calls on the image: every call strace shows with the image's
# descriptor (strace -y prints it as N</path>), the open included.
image_syscalls() {
  local image=$1 out=$scratch/sys
  fresh_dir "$out"
  case $syscalls in
    strace)
      (cd "$out" && strace -f -y -qq -o "$scratch/strace.log" "$tool" "$image" >/dev/null 2>&1)
      grep -cF "<$image>" "$scratch/strace.log"
      rm -f "$scratch/strace.log"
      ;;
    perf)
      # perf's own -o file would take descriptor 3; its report goes to
      # standard error with the tool's (empty) one instead.
      (cd "$out" && perf stat -x, \
        -e syscalls:sys_enter_read --filter 'fd == 3' \
        -e syscalls:sys_enter_lseek --filter 'fd == 3' \
        -e syscalls:sys_enter_close --filter 'fd == 3' "$tool" "$image" >/dev/null 2>"$scratch/sys.csv")
      awk -F, '/sys_enter/ {n += $1} END {print n}' "$scratch/sys.csv"
      ;;
    *) echo - ;;
  esac
}

# System calls per output file in a fresh folder: every call strace shows
# on an output's descriptor (strace -y prints it as N</folder/NAME>) or on a
# name in the folder (a relative path as the first argument, or after the
# descriptor of the folder held open: the image's is absolute here), divided
# by the number of files the run leaves; then, after
# a space, every call of the run (start-up, image and console included)
# divided by the same number, as strace -c -f would total them.
output_syscalls() {
  local image=$1 out=$scratch/sys
  if ! command -v strace >/dev/null; then
    echo - -
    return
  fi
  fresh_dir "$out"
  (cd "$out" && strace -f -y -qq -o "$scratch/strace.log" "$tool" "$image" >/dev/null 2>&1) || true
  local files calls all
  files=$(find "$out" -mindepth 1 | wc -l)
  all=$(grep -cvE '^[0-9]+ +(\+\+\+|---) ' "$scratch/strace.log" || true)
  calls=$(grep -vE '^[0-9]+ +getrandom\(' "$scratch/strace.log" |
    grep -cE "<$out/|^[0-9]+ +[a-z0-9_]+\(((AT_FDCWD(<[^>]*>)?|[0-9]+<$out>), )?\"[^/]" || true)
  rm -f "$scratch/strace.log"
  awk -v c="$calls" -v a="$all" -v f="$files" 'BEGIN {if (f > 0) printf "%.2f %.2f", c / f, a / f; else print "- -"}'
}

# The names and sizes of the files a run writes, "SIZE NAME" a line, for the
# create floor.
list_outputs() {
  local image=$1 list=$2 out=$scratch/list
  fresh_dir "$out"
  (cd "$out" && "$tool" "$image" >/dev/null 2>&1) || true
  (cd "$out" && find . -mindepth 1 -maxdepth 1 -type f -printf '%s %P\n' | sort -k2) >"$list"
  rm -rf "$out"
}

# A handful of calls per disk on top of one per 64 KiB of image.
kCallsPerDisk=5

rows=()
# One workload: RUNS interleaved triples of floor, create floor and tool,
# each in a fresh folder; the median of each, the tool's ratio to each, and
# the tool's memory and calls.
bench() {
  local name=$1 image=$2 disks=$3 target=$4 create_target=$5 n=$6
  shift 6
  local floor_cmd=("$@") tool_times=() floor_times=() create_times=()
  local list=$scratch/$name.list
  list_outputs "$image" "$list"
  fresh_dir "$scratch/warm"
  time_in "$scratch/warm" "$tool" "$image"
  for ((i = 0; i < n; ++i)); do
    fresh_dir "$scratch/floor"
    time_in "$scratch/floor" "${floor_cmd[@]}"
    floor_times+=("$elapsed")
    fresh_dir "$scratch/create"
    time_in "$scratch/create" "$create_floor" "$image" "$list"
    create_times+=("$elapsed")
    fresh_dir "$scratch/out"
    time_in "$scratch/out" "$tool" "$image"
    tool_times+=("$elapsed")
  done
  rm -rf "$scratch/floor" "$scratch/create" "$scratch/out"
  local tool_us floor_us create_us size budget
  tool_us=$(median "${tool_times[@]}")
  floor_us=$(median "${floor_times[@]}")
  create_us=$(median "${create_times[@]}")
  size=$(stat -c %s "$image")
  budget=$(((size + 65535) / 65536 + kCallsPerDisk * disks))
  rows+=("$(awk -v n="$name" -v t="$tool_us" -v f="$floor_us" -v g="$target" -v r="$(peak_rss "$image")" \
    -v c="$(image_syscalls "$image")" -v b="$budget" -v k="$create_us" -v kg="$create_target" \
    -v o="$(output_syscalls "$image")" \
    'BEGIN {split(o, oc, " "); printf "%-8s %10.1f %10.1f %7.2f %7s %10.1f %7.2f %7s %10s %10s %10s %9s %9s", n, t / 1000, f / 1000, t / f, g, k / 1000, t / k, kg, r, c, b, oc[1], oc[2]}')")
}

typical=$scratch/typical.d88
wide=$scratch/wide.d88
deep=$scratch/deep.d88
release_tool=$tool

if [[ $streams != only && $json != only ]]; then
  # A run over the small image takes about a millisecond: five times the runs.
  bench typical "$typical" 4 2.0 1.3 $((5 * runs)) cat "$typical"

  # The copy floor copies a folder holding the very files the tool writes.
  fresh_dir "$scratch/wide-files"
  (cd "$scratch/wide-files" && "$tool" "$wide" >/dev/null)
  bench wide "$wide" 64 1.3 1.1 "$runs" cp -r "$scratch/wide-files" "$scratch/floor/copy"
  rm -rf "$scratch/wide-files"

  # The deep workload gathers 127 chains of 150 clusters of 2,048 bytes on each
  # of 64 disks; cat reads the image as often as it takes to read as much.
  gathered=$((64 * 127 * 150 * 2048))
  deep_size=$(stat -c %s "$deep")
  deep_copies=()
  for ((i = 0; i < (gathered + deep_size - 1) / deep_size; ++i)); do deep_copies+=("$deep"); done
  bench deep "$deep" 64 2.0 1.1 "$runs" cat "${deep_copies[@]}"
  # The reader alone, making the 10 million sector reads of those chains.
  tool=$build/bench/gather_chains
  bench deep-rd "$deep" 64 - - "$runs" cat "${deep_copies[@]}"
  tool=$release_tool

  echo "tunerip $(git -C "$root" describe --always --dirty 2>/dev/null || echo ?), $runs runs, medians; scratch in $(dirname "$scratch")"
  printf '%-8s %10s %10s %7s %7s %10s %7s %7s %10s %10s %10s %9s %9s\n' workload tool_ms floor_ms ratio target create_ms c_ratio c_target rss_kib img_calls call_cap out_calls all_calls
  printf '%s\n' "${rows[@]}"
  echo "deep-rd: the reader alone gathering the deep image's chains sector by sector (bench/gather_chains)"
  echo "create_ms: bench/create_floor, reading the image once and making the same files with one create, one write and one close each; c_ratio: tool_ms / create_ms"
  echo "img_calls: system calls on the image's descriptor ($syscalls); call_cap: one per 64 KiB of image + $kCallsPerDisk per disk"
  echo "out_calls: system calls on the output files per output file in a fresh folder (strace -f -y), 3 at best: create, write, close"
  echo "all_calls: every system call of that run per output file, start-up, image and console included"
fi

# --- Streams ------------------------------------------------------------------
# The tool reading standard input that runs far past the disks it holds: it
# keeps 64 MiB of a stream in memory and the rest in a scratch file under
# $TMPDIR. Each row: the tool's peak resident set, the median wall time of
# the whole pipeline, the median of the same stream piped into cat (the
# floor), and whether stdout, stderr, the exit status and every output
# file are byte for byte those of the tool run on the stream's bytes as a
# file.
#   zero   a 688-byte disk header giving its disk 2 GiB (less 64 KiB), then
#          /dev/zero: the index reads the next header 2 GiB on
#   zcat   gzip -1 of a 1 GiB disk of zeros (its header alone) followed by
#          the typical image, through zcat: the typical image's files come
#          from past 1 GiB of the stream
#   e5     the same with a 256 MiB disk of 0xE5 bytes, the fill of an
#          unformatted sector, which the scratch file must hold
#   typical  the typical image through cat
if [[ $streams != off && $json != only ]]; then
  s_runs=$(((runs + 1) / 2))
  # 80 MB: the stream's 64 MiB in memory, the read-back blocks and the tool.
  kStreamRssCap=78125
  pad_header() { # SIZE: a disk header giving its disk SIZE bytes, no tracks
    local size=$1
    head -c 28 /dev/zero
    printf "\\$(printf %03o $((size & 255)))\\$(printf %03o $(((size >> 8) & 255)))"
    printf "\\$(printf %03o $(((size >> 16) & 255)))\\$(printf %03o $(((size >> 24) & 255)))"
    head -c 656 /dev/zero
  }
  zero_size=$((0x7FFF0000))
  pad_header $zero_size >"$scratch/zero-header"
  # The same bytes as a file, as far as the tool reads them: sparse.
  cp "$scratch/zero-header" "$scratch/zero.d88"
  truncate -s $((zero_size + 64 * 1024 * 1024)) "$scratch/zero.d88"
  far_size=$((1 << 30))
  { pad_header $far_size; } >"$scratch/far.d88"
  truncate -s $far_size "$scratch/far.d88"
  cat "$typical" >>"$scratch/far.d88"
  gzip -1 -c "$scratch/far.d88" >"$scratch/far.d88.gz"
  e5_size=$((256 << 20))
  { pad_header $e5_size; head -c $((e5_size - 688)) /dev/zero | tr '\0' '\345'; cat "$typical"; } >"$scratch/e5.d88"

  # The pipeline SOURCE... | tool - in a fresh folder, timed in $elapsed.
  stream_once() {
    fresh_dir "$scratch/run"
    pushd "$scratch/run" >/dev/null
    local t0=${EPOCHREALTIME//[!0-9]/}
    "$@" | "$tool" - >/dev/null 2>&1 || true
    local t1=${EPOCHREALTIME//[!0-9]/}
    popd >/dev/null
    elapsed=$((t1 - t0))
  }
  # The same once more under /usr/bin/time: the tool's peak resident set
  # (KiB) in $rss, its outcome in $scratch/run.
  stream_measured() {
    fresh_dir "$scratch/run"
    (cd "$scratch/run" && "$@" | /usr/bin/time -f %M -o "$scratch/rss.txt" "$tool" - \
      >"$scratch/run.out" 2>"$scratch/run.err"; echo "${PIPESTATUS[1]}" >"$scratch/run.status") || true
    # (/usr/bin/time reports a status other than 0 in a line before it.)
    rss=$(tail -n 1 "$scratch/rss.txt")
  }
  # The tool on FILE in a fresh folder, its outcome in $scratch/ref.
  stream_reference() {
    fresh_dir "$scratch/ref"
    (cd "$scratch/ref" && "$tool" "$1" >"$scratch/ref.out" 2>"$scratch/ref.err"; echo $? >"$scratch/ref.status") || true
  }
  same_outcome() {
    cmp -s "$scratch/run.out" "$scratch/ref.out" && cmp -s "$scratch/run.err" "$scratch/ref.err" &&
      cmp -s "$scratch/run.status" "$scratch/ref.status" && diff -r -q "$scratch/run" "$scratch/ref" >/dev/null &&
      echo yes || echo NO
  }
  pipe_floor() { "$@" | cat >/dev/null || true; }
  stream_rows=()
  stream_bench() { # NAME FILE SOURCE...: SOURCE... writes FILE's bytes (and maybe more)
    local name=$1 file=$2 times=() floors=()
    shift 2
    for ((i = 0; i < s_runs; ++i)); do
      time_in "$scratch" pipe_floor "$@"
      floors+=("$elapsed")
      stream_once "$@"
      times+=("$elapsed")
    done
    stream_reference "$file"
    stream_measured "$@"
    local same
    same=$(same_outcome)
    rm -rf "$scratch/run" "$scratch/ref"
    stream_rows+=("$(awk -v n="$name" -v r="$rss" -v t="$(median "${times[@]}")" -v f="$(median "${floors[@]}")" -v s="$same" \
      -v c="$kStreamRssCap" 'BEGIN {printf "%-8s %10s %8s %10.1f %10.1f %7.2f %5s", n, r, c, t / 1000, f / 1000, t / f, s}')")
  }
  # head stops /dev/zero where the tool has gone; cat alone would be cut by
  # SIGPIPE, which the floor never sees.
  zero_stream() { cat "$scratch/zero-header" /dev/zero | head -c $((zero_size + 64 * 1024 * 1024)) || true; }
  stream_bench zero "$scratch/zero.d88" zero_stream
  stream_bench zcat "$scratch/far.d88" zcat "$scratch/far.d88.gz"
  stream_bench e5 "$scratch/e5.d88" cat "$scratch/e5.d88"
  stream_bench typical "$typical" cat "$typical"

  echo "streams: tunerip $(git -C "$root" describe --always --dirty 2>/dev/null || echo ?), $s_runs runs, medians; scratch in $(dirname "$scratch")"
  printf '%-8s %10s %8s %10s %10s %7s %5s\n' stream rss_kib rss_cap pipe_ms floor_ms ratio same
  printf '%s\n' "${stream_rows[@]}"
  echo "rss_kib: the tool's peak resident set, rss_cap the most it should be (80 MB); pipe_ms: SOURCE | tunerip -; floor_ms: SOURCE | cat >/dev/null"
  echo "same: stdout, stderr, exit status and every output file as the tool gives them from the same bytes in a file"
fi

# --- JSON ---------------------------------------------------------------------
# What --json costs: each workload RUNS times (five times as many for the
# typical image) plainly and with --json, interleaved, each in a fresh
# folder with standard output going into a file beside it, as a script
# that reads the lines afterwards has them. Target: at most 1.2 times the
# plain run.
if [[ $json != off ]]; then
  json_rows=()
  # TOOL_ARGS... in a fresh folder, standard output into $scratch/json.out,
  # timed in $elapsed.
  json_once() {
    fresh_dir "$scratch/out"
    pushd "$scratch/out" >/dev/null
    local t0=${EPOCHREALTIME//[!0-9]/}
    "$tool" "$@" >"$scratch/json.out" 2>/dev/null || true
    local t1=${EPOCHREALTIME//[!0-9]/}
    popd >/dev/null
    elapsed=$((t1 - t0))
  }
  json_bench() { # NAME IMAGE N
    local name=$1 image=$2 n=$3 plain=() with=()
    json_once "$image"
    json_once --json "$image"
    for ((i = 0; i < n; ++i)); do
      json_once "$image"
      plain+=("$elapsed")
      json_once --json "$image"
      with+=("$elapsed")
    done
    local lines
    lines=$(wc -l <"$scratch/json.out")
    rm -rf "$scratch/out" "$scratch/json.out"
    json_rows+=("$(awk -v n="$name" -v p="$(median "${plain[@]}")" -v j="$(median "${with[@]}")" -v l="$lines" \
      'BEGIN {printf "%-8s %10.2f %10.2f %7.2f %7s %9d", n, p / 1000, j / 1000, j / p, "1.20", l}')")
  }
  json_bench typical "$typical" $((5 * runs))
  json_bench wide "$wide" "$runs"
  json_bench deep "$deep" "$runs"
  echo "json: tunerip $(git -C "$root" describe --always --dirty 2>/dev/null || echo ?), $runs runs ($((5 * runs)) for typical), medians; scratch in $(dirname "$scratch")"
  printf '%-8s %10s %10s %7s %7s %9s\n' workload plain_ms json_ms ratio target lines
  printf '%s\n' "${json_rows[@]}"
  echo "plain_ms: tunerip IMAGE >FILE; json_ms: tunerip --json IMAGE >FILE; each in a fresh folder; lines: the --json run's lines"
fi
