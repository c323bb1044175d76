#!/bin/sh
# Runs a link command and keeps what it prints in a file: with -Wl,--trace,
# wasm-ld's list of each object and library member it takes in.
#   link_trace.sh <file> <command> [<argument>...]
out=$1
shift
exec "$@" >"$out"
