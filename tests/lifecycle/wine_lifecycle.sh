#!/bin/sh
# The C client on the DLL under Wine: the tool (on Linux) writes two sample
# post offices on drive F: of the Wine prefix, the client plays the
# lifecycle on both through zvkbxfwc.dll, the tool verifies the archive.
# Usage: wine_lifecycle.sh ZVKBX_TOOL WINE CLIENT_EXE DLL_FOLDER
# Skips (77) when the prefix has no drive F:.
set -eu
tool=$1 wine=$2 client=$3 dlls=$4
scratch_tag=lifecycle
. "$(dirname "$0")/../support/wine_scratch.sh"
"$tool" sample "$scratch/po" >/dev/null
"$tool" sample "$scratch/po2" >/dev/null
WINEPATH="Z:$dlls" "$wine" "$client" "F:\\$name\\po" "F:\\$name\\po2"
echo
echo "==== the archive"
"$tool" archive verify --all -C "F:\\$name\\po\\start"
