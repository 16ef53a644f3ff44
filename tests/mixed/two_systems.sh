#!/bin/sh
# One post office, two systems at once: programs on Linux (libzvkbx.so)
# and programs on Windows (zvkbxfwc.dll under Wine) draw identifiers from
# one pkbx.lzs, log changes into one mailbox and archive consignments into
# the volumes of one day at the same time. No identifier is handed out
# twice, the change log's identifiers follow one another, every consignment
# is in the day's volumes, and afterwards the tool finds the post office
# clean and the archive sound.
# Usage: two_systems.sh ZVKBX_TOOL LINUX_WORKER WINE WINDOWS_WORKER DLL_FOLDER IDS CHANGES ARCHIVE
# IDS, CHANGES and ARCHIVE are the numbers of programs on each system for
# each part, "LINUX,WINDOWS" ("4,4"; "0,16" for Windows programs alone).
# Skips (77) when the prefix has no drive F:.
set -eu
tool=$1 linux_worker=$2 wine=$3 windows_worker=$4 dlls=$5 ids_procs=$6 changes_procs=$7 archive_procs=$8
scratch_tag=two-systems
. "$(dirname "$0")/../support/wine_scratch.sh"
export WINEPATH="Z:$dlls"
"$tool" sample "$scratch/po" >/dev/null
start="F:\\$name\\po\\start\\"

# Starts the workers of PROCS ("LINUX,WINDOWS") with MODE and N, all at
# once; fails unless every one of them exits with 0. Sets procs to their
# number.
run_both() {
  mode=$1 n=$2 linux_procs=${3%,*} windows_procs=${3#*,} pids=""
  for k in $(seq "$linux_procs"); do
    "$linux_worker" "$start" "$mode" "$n" "$scratch/$mode-linux-$k.txt" & pids="$pids $!"
  done
  for k in $(seq "$windows_procs"); do
    "$wine" "$windows_worker" "$start" "$mode" "$n" "F:\\$name\\$mode-windows-$k.txt" & pids="$pids $!"
  done
  failed=0
  for p in $pids; do wait "$p" || failed=1; done
  [ "$failed" = 0 ] || { echo "FAIL: a $mode worker failed"; exit 1; }
  procs=$((linux_procs + windows_procs))
}

run_both ids 50 "$ids_procs"
drawn=$(cat "$scratch"/ids-*.txt | tr -d '\r' | sort)
total=$(echo "$drawn" | wc -l)
twice=$(echo "$drawn" | uniq -d)
echo "identifiers: $total drawn by $ids_procs (Linux, Windows) programs"
[ "$total" = $((procs * 50)) ] || { echo "FAIL: $total identifiers"; exit 1; }
[ -z "$twice" ] || { echo "FAIL: handed out twice: $twice"; exit 1; }

box=$(find "$scratch/po" -type d -iname 0000002a | head -n 1)
before=0
[ -s "$box/changes.loc" ] && before=$(od -An -tu4 -N4 "$box/changes.loc" | tr -d ' ')
run_both changes 25 "$changes_procs"
after=$(od -An -tu4 -N4 "$box/changes.loc" | tr -d ' ')
echo "changes: index from $before to $after, by $changes_procs (Linux, Windows) programs"
[ "$after" = $((before + procs * 25)) ] || { echo "FAIL: the index moved to $after"; exit 1; }
# The records kept (the last 32) have consecutive ChangeIDs ending at the index.
ids=$(od -An -tu4 -w16 -v "$box/changes.cha" | awk '{print $1}')
last=""
for id in $ids; do
  if [ -n "$last" ] && [ "$id" != $((last + 1)) ]; then echo "FAIL: ChangeID $id after $last"; exit 1; fi
  last=$id
done
[ "$last" = "$after" ] || { echo "FAIL: the last record has ChangeID $last, the index $after"; exit 1; }

run_both archive 5 "$archive_procs"
day=$(date +%F)
listing=$("$tool" archive ls -C "${start%\\}" "$day")
archived=0
for id in $(cat "$scratch"/archive-*.txt | tr -d '\r' | awk '{print $1}'); do
  upper=$(echo "$id" | tr a-f A-F)
  echo "$listing" | grep -q " $upper\.ZAS\$" || { echo "FAIL: $id is not in the volumes of $day"; exit 1; }
  archived=$((archived + 1))
done
echo "archive: $archived consignments in the volumes of $day, by $archive_procs (Linux, Windows) programs"
[ "$archived" = $((procs * 5)) ] || { echo "FAIL: $archived consignments archived"; exit 1; }

"$tool" check --office-root "${start%\\}"
"$tool" archive verify --all -C "${start%\\}"
