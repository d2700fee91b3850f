#!/usr/bin/env bash
# Runs every benchmark executable of a build: scripts/run-benchmarks.sh <builddir> [benchmark args]
set -euo pipefail

build="${1:?usage: run-benchmarks.sh <builddir> [benchmark args...]}"
shift
bench_dir="$build/bench"
if [ ! -d "$bench_dir" ]; then
  echo "run-benchmarks: no benchmarks in $build (configure with -DKORVO_BENCH=ON)" >&2
  exit 1
fi

status=0
found=0
while IFS= read -r exe; do
  found=1
  echo "== $(basename "$exe")"
  "$exe" "$@" || status=1
done < <(find "$bench_dir" -maxdepth 1 -type f -name '*_bench' -perm -u+x | sort)

if [ "$found" -eq 0 ]; then
  echo "run-benchmarks: no benchmark executables under $bench_dir" >&2
  exit 1
fi
exit $status
