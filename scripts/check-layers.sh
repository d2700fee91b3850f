#!/usr/bin/env bash
# Fails when a project include runs against scripts/layers.table (the areas of the tree and what
# each may use), when the table lets an area use one listed below it (the table is in dependency
# order, so it holds no cycle), when a source folder of platform/ or hud/ is missing from the
# table, or when docs/ARCHITECTURE.md quotes a table other than the one in force.
# Usage: check-layers.sh [ROOT]   |   check-layers.sh --self-test
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
table=$here/layers.table

declare -A uses=()
areas=()
while read -r area rest; do
  [[ -z "$area" || "$area" == \#* ]] && continue
  areas+=("$area")
  uses[$area]=" ${rest/#-/} "
done <"$table"
# Longest first, so platform/engine wins over a shorter prefix.
mapfile -t areas < <(printf '%s\n' "${areas[@]}" | awk '{ print length($0), $0 }' | sort -rn | cut -d' ' -f2)

# Each area may use only areas listed above it; a top-level name stands for all its areas.
check_order() {
  local file=$1 area rest use a bad=0
  local -a seen=() listed=()
  while read -r area rest; do
    [[ -z "$area" || "$area" == \#* ]] && continue
    listed+=("$area")
  done <"$file"
  while read -r area rest; do
    [[ -z "$area" || "$area" == \#* ]] && continue
    for use in ${rest/#-/}; do
      for a in "${listed[@]}"; do
        [[ "$a" != "$area" && ( "$a" == "$use" || "$a" == "$use"/* ) ]] || continue
        if [[ " ${seen[*]} " != *" $a "* ]]; then
          echo "check-layers: $area may use $a, which the table lists after it" >&2
          bad=1
        fi
      done
    done
    seen+=("$area")
  done <"$file"
  return $bad
}

# Sets `area` to the area a path (file or include target) falls in: a listed area, one of the
# unlisted top-level folders, "?" for a platform/ or hud/ folder the table lacks, or "" for a
# path outside the tree (a library's header).
area_of() {
  local path=$1 a top=${1%%/*}
  for a in "${areas[@]}"; do
    if [[ "$path" == "$a"/* ]]; then
      area=$a
      return
    fi
  done
  case "$top" in
    platform | hud) area="?" ;;
    tools | content | tests | bench | fuzz) area=$top ;;
    *) area="" ;;
  esac
}

check() {
  local root=$1 bad=0 file line target from to area
  cd "$root"
  while IFS=: read -r file line target; do
    area_of "$file"
    from=$area
    if [ "$from" = "?" ]; then
      echo "check-layers: $file: its folder is not an area of scripts/layers.table" >&2
      bad=1
      continue
    fi
    [ -n "${uses[$from]+x}" ] || continue
    target=${target#*\"}
    target=${target%%\"*}
    [[ "$target" == */* ]] || continue
    area_of "$target"
    to=$area
    [ -n "$to" ] || continue
    [ "$to" = "$from" ] && continue
    if [ "$to" != "?" ] && [[ "${uses[$from]}" == *" $to "* || "${uses[$from]}" == *" ${to%%/*} "* ]]; then
      continue
    fi
    echo "check-layers: $file:$line includes $target (area $from may not use ${to/#\?/an unlisted area})" >&2
    bad=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' platform core containers \
             serialization startup hud ui apps --include='*.h' --include='*.cpp' --include='*.hpp' \
             2>/dev/null || true)
  return $bad
}

# docs/ARCHITECTURE.md quotes the table in the fenced block after its marker line.
check_quote() {
  local doc=$1/docs/ARCHITECTURE.md
  [ -f "$doc" ] || return 0
  if ! diff -q <(awk '/<!-- layers.table -->/ { on = 1; next } on && /^```/ { if (seen) exit; seen = 1; next } on && seen' "$doc") \
         "$table" >/dev/null; then
    echo "check-layers: docs/ARCHITECTURE.md quotes a layer table other than scripts/layers.table" >&2
    return 1
  fi
}

if [ "${1:-}" = "--self-test" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/platform/engine" "$tmp/platform/net" "$tmp/core" "$tmp/startup" "$tmp/apps/a" "$tmp/tools/t"
  echo '#include "platform/engine/A.h"' >"$tmp/platform/net/N.h"
  echo '#include "platform/net/N.h"' >"$tmp/core/B.h"
  echo '#include "core/B.h"' >"$tmp/startup/C.cpp"
  echo '#include "tools/t/S.h"' >"$tmp/apps/a/main.cpp"
  echo '#include "Local.h"' >"$tmp/platform/engine/L.cpp"
  echo '#include "nlohmann/json.hpp"' >"$tmp/platform/engine/J.cpp"
  (check "$tmp") || { echo "check-layers: self-test: a clean tree was refused" >&2; exit 1; }
  check_order "$table" || { echo "check-layers: self-test: the table's order was refused" >&2; exit 1; }
  printf 'hud/a  platform\nhud/b  hud/a hud/c\nhud/c  hud/a\n' >"$tmp/layers.table"
  if check_order "$tmp/layers.table" 2>/dev/null; then
    echo "check-layers: self-test: a table with a cycle passed" >&2
    exit 1
  fi
  for planted in 'platform/engine/A.h:startup/C.h' 'platform/engine/A.h:platform/net/N.h' \
                 'core/B.h:tests/support/X.h' 'platform/newarea/D.h:platform/engine/A.h'; do
    cp -r "$tmp" "$tmp.case"
    mkdir -p "$tmp.case/$(dirname "${planted%%:*}")"
    echo "#include \"${planted#*:}\"" >>"$tmp.case/${planted%%:*}"
    if (check "$tmp.case") 2>/dev/null; then
      echo "check-layers: self-test: a planted include passed (${planted/:/ -> })" >&2
      rm -rf "$tmp.case"
      exit 1
    fi
    rm -rf "$tmp.case"
  done
  echo "check-layers: self-test passed"
  exit 0
fi

root=${1:-$here/..}
status=0
(check "$root") || status=1
check_order "$table" || status=1
check_quote "$root" || status=1
[ $status -eq 0 ] || exit 1
echo "check-layers: include order respected"
