#!/usr/bin/env bash
# Fails when a project include runs against the layer order:
#   platform -> core -> containers -> serialization -> startup -> hud -> ui -> apps
# (a layer may include its own and every earlier one; apps may also use tools, no layer may
# use tests, bench or fuzz, and tools, tests, bench, fuzz and content may include anything).
# Usage: check-layers.sh [ROOT]   |   check-layers.sh --self-test
set -euo pipefail

layers=(platform core containers serialization startup hud ui apps)

rank() {
  local i
  case "$1" in
    tools) echo "$(( ${#layers[@]} - 1 ))"; return ;;
    tests | bench | fuzz) echo 99; return ;;
  esac
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

check() {
  local root=$1 bad=0 file line target from to
  cd "$root"
  for dir in "${layers[@]}"; do
    [ -d "$dir" ] || continue
    from=$(rank "$dir")
    while IFS=: read -r file line target; do
      target=${target#*\"}
      [[ "$target" == */* ]] || continue
      target=${target%%/*}
      to=$(rank "$target")
      if [ "$to" -gt "$from" ]; then
        echo "check-layers: $file:$line includes $target/ (layer $dir may not use $target)" >&2
        bad=1
      fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" \
               --include='*.h' --include='*.cpp' --include='*.hpp' || true)
  done
  return $bad
}

if [ "${1:-}" = "--self-test" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/platform/x" "$tmp/core" "$tmp/startup"
  echo '#include "platform/x/A.h"' > "$tmp/core/B.h"
  echo '#include "core/B.h"' > "$tmp/startup/C.cpp"
  (check "$tmp") || { echo "check-layers: self-test: a clean tree was refused" >&2; exit 1; }
  mkdir -p "$tmp/apps/a" "$tmp/tools/t"
  echo '#include "tools/t/S.h"' > "$tmp/apps/a/main.cpp"
  echo '#include "Local.h"' > "$tmp/platform/x/L.cpp"
  (check "$tmp") || { echo "check-layers: self-test: a clean tree was refused" >&2; exit 1; }
  echo '#include "startup/C.h"' > "$tmp/platform/x/A.h"
  if (check "$tmp") 2>/dev/null; then
    echo "check-layers: self-test: a planted reverse include passed" >&2
    exit 1
  fi
  echo "check-layers: self-test passed"
  exit 0
fi

check "${1:-$(dirname "$0")/..}"
echo "check-layers: include order respected"
