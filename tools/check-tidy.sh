#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over every tracked C++
# source that the given build compiles; exit 1 on any finding.
#   tools/check-tidy.sh BUILD_DIR [FOLDER]...
# With folders, only the sources below them (CI checks the shipped code and
# the writer; a developer's run checks everything).
# BUILD_DIR must hold compile_commands.json (every preset exports it).
# CLANG_TIDY picks the binary (default: clang-tidy); JOBS the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ ! -f "$1/compile_commands.json" ]; then
  echo "usage: $0 BUILD_DIR [FOLDER]...   (a configured build with compile_commands.json)" >&2
  exit 2
fi
build=$1
shift
folders=("$@")
clang_tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc)}

# Tracked sources that the build compiles (generated and untracked files are
# left to their owners).
compiled=$(grep -o '"file": *"[^"]*"' "$build/compile_commands.json" | sed 's/^"file": *"//; s/"$//')
files=()
while IFS= read -r f; do
  if grep -qxF "$PWD/$f" <<<"$compiled"; then files+=("$f"); fi
done < <(if [ ${#folders[@]} -gt 0 ]; then
  for d in "${folders[@]}"; do git ls-files -- "$d/*.cpp"; done
else
  git ls-files -- '*.cpp'
fi)
if [ ${#files[@]} -eq 0 ]; then
  echo "check-tidy: no tracked sources in $build/compile_commands.json" >&2
  exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One log per source, so that parallel runs do not interleave.
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -I{} sh -c '"$1" -p "$2" --quiet "$3" >"$4/$(echo "$3" | tr / _).log" 2>/dev/null || true' \
    sh "$clang_tidy" "$build" {} "$logs"
cat "$logs"/*.log >"$logs/all"
# A header's findings show once for every source that includes it.
findings=$({ grep -E ': (warning|error): ' "$logs/all" || true; } | sort -u | wc -l)
if [ "$findings" -gt 0 ]; then
  cat "$logs/all"
  echo "check-tidy: $findings findings (summary below, full text above)" >&2
  grep -E ': (warning|error): ' "$logs/all" | sort -u | sed "s|^$PWD/||" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} files clean"
