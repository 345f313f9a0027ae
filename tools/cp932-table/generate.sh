#!/bin/sh
# Regenerates src/platform/encodings/cp932_table.inc from this machine's glibc iconv.
# Run by hand from anywhere; commit the result. The build never runs it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"${CXX:-c++}" -std=c++20 -O1 -Wall -Wextra -Wpedantic -o "$tmp/gen_cp932_table" "$here/gen_cp932_table.cpp"
"$tmp/gen_cp932_table" "$root/src/platform/encodings/cp932_table.inc"
