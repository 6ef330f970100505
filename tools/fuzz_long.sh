#!/usr/bin/env bash
# A longer random fuzz run of every target (or those named), from the committed corpora and
# the targets' large-input recipes (fuzz/corpus_large/).
# Usage: tools/fuzz_long.sh [seconds-per-target] [target...]
# Findings are left as crash-*/timeout-* files in build-fuzz/findings/; a finding goes into
# fuzz/corpus/<target>/ together with its mend.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMC_FUZZ=ON -DMC_SANITIZE=ON -DMC_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$(nproc)"
findings="$root/build-fuzz/findings"
mkdir -p "$findings"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$root"/build-fuzz/fuzz/fuzz_*; do [ -x "$bin" ] && targets+=("$(basename "$bin")"); done
fi
for t in "${targets[@]}"; do
  t=${t#fuzz_}
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  work=$(mktemp -d)
  corpora=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/corpus_large/$t" ] && corpora+=("$root/fuzz/corpus_large/$t")
  echo "-- fuzz $t for ${seconds}s, seed $seed"
  "$root/build-fuzz/fuzz/fuzz_$t" -seed="$seed" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/$t-" "$work" "${corpora[@]}" || true
  rm -rf "$work"
done
ls -l "$findings"
