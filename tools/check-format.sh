#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says.
#   tools/check-format.sh          list the files that would change, with the diff; exit 1 if any
#   tools/check-format.sh --fix    reformat them in place
# CLANG_FORMAT picks the binary (default: clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
fix=false
case "${1-}" in
  --fix) fix=true ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if $fix; then
  "$clang_format" -i -- "${files[@]}"
  exit 0
fi

changed=()
for f in "${files[@]}"; do
  if ! "$clang_format" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
    changed+=("$f")
  fi
done
if [ ${#changed[@]} -gt 0 ]; then
  echo "check-format: ${#changed[@]} of ${#files[@]} files need formatting:" "${changed[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
