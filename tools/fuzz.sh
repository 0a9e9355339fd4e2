#!/bin/sh
# Builds the fuzz targets with clang (sanitizers on) and runs each for the given seconds,
# starting from its committed corpus when there is one. A crashing input is kept in the run's
# directory, which the report names (targets make directories of their own current).
# Usage: tools/fuzz.sh SECONDS (FUZZ_BUILD names the build directory, build-fuzz by default)
set -eu
seconds=${1:-30}
cd "$(dirname "$0")/.."
ls fuzz/*_fuzz.cpp >/dev/null 2>&1 || exit 0
build=${FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DVX_FUZZ=ON -DVX_SANITIZE=ON -DVX_TESTS=OFF \
    -DVX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    work=$(mktemp -d)
    corpus="fuzz/corpus/$name"
    [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
    echo "fuzzing $name for ${seconds}s"
    (cd "$work" && "$OLDPWD/$build/fuzz/$name" -max_total_time="$seconds" -max_len=65536 \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1) || {
        tail -n 40 "$work.log"; echo "fuzz target $name failed" >&2; exit 1; }
    grep -E '^(#[0-9]+.*DONE|Done)' "$work.log" | tail -n 1 || true
    rm -rf "$work" "$work.log"
done
