#!/usr/bin/env bash
# Runs two builds of tunerip on the same images with the same options, each
# in a fresh folder, and compares standard output, standard error, the exit
# status and every file they leave, byte for byte. For a change that must
# not change what the tool does:
#
#   tools/compare-runs.sh OLD_TUNERIP NEW_TUNERIP IMAGE...
#
# Each image is run as a file and through "-" (standard input), with no
# option, -v, -n -v, -d out, -b, --json and -n --json (-b through "-" is
# the usage error it gets). A Windows build runs under wine when its path ends in .exe.
# Prints one line per difference and a count; exits 1 if any.
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 OLD_TUNERIP NEW_TUNERIP IMAGE..." >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runner() {
  case "$1" in
    *.exe) echo wine ;;
    *) echo ;;
  esac
}

# run TOOL FOLDER IMAGE HOW OPTIONS...: HOW is "file" or "stdin".
run() {
  local tool=$1 dir=$2 image=$3 how=$4
  shift 4
  mkdir -p "$dir/run"
  cp "$image" "$dir/run/image.d88"
  local wrap
  wrap=$(runner "$tool")
  (
    cd "$dir/run" || exit 99
    export TUNERIP_NO_PAUSE=1 LC_ALL=C WINEDEBUG=-all
    if [ "$how" = stdin ]; then
      $wrap "$tool" "$@" - <image.d88 >../stdout 2>../stderr
    else
      $wrap "$tool" "$@" image.d88 >../stdout 2>../stderr
    fi
    echo $? >../status
  )
}

cases=0
differences=0
for image in "$@"; do
  for how in file stdin; do
    for options in "" "-v" "-n -v" "-d out" "-b" "--json" "-n --json"; do
      cases=$((cases + 1))
      rm -rf "$work/old" "$work/new"
      # shellcheck disable=SC2086
      run "$old" "$work/old" "$image" "$how" $options
      # shellcheck disable=SC2086
      run "$new" "$work/new" "$image" "$how" $options
      if ! diff -r "$work/old" "$work/new" >/dev/null; then
        differences=$((differences + 1))
        echo "differs: $(basename "$image") [$how] ${options:-(no option)}"
        diff -r "$work/old" "$work/new" | head -5
      fi
    done
  done
done
echo "$cases cases, $differences differ"
[ "$differences" = 0 ]
