#!/usr/bin/env bash
# Builds every fuzz harness as a libFuzzer binary and runs each for a given time:
#   scripts/run-fuzzers.sh <builddir> <seconds per harness> [jobs]
# The build dir is configured with clang, -DKORVO_FUZZ=ON and the sanitizers (make fuzz does
# this). New inputs go to <builddir>/fuzz-work/<name>; the checked-in corpus is only read.
set -euo pipefail

build="${1:?usage: run-fuzzers.sh <builddir> <seconds> [jobs]}"
seconds="${2:?usage: run-fuzzers.sh <builddir> <seconds> [jobs]}"
jobs="${3:-4}"
root="$(cd "$(dirname "$0")/.." && pwd)"

mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p')
if [ "${#targets[@]}" -eq 0 ]; then
  echo "run-fuzzers: no fuzz targets in $build" >&2
  exit 1
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  exe="$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)"
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  echo "== $name (${seconds}s)"
  "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" "$root/fuzz/corpus/$name" || status=1
done
exit $status
