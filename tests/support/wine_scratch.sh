# Sourced (after setting scratch_tag) by the scripts that run Windows programs under Wine beside Linux
# ones: sets f_host (the host folder of drive F: of $WINEPREFIX), makes
# scratch, a fresh folder there removed at the end, and name, its name;
# the drive map of the Linux programs maps F: to the same folder. Skips
# (77) when the prefix has no drive F:.
f_host=$(readlink -f "${WINEPREFIX:?WINEPREFIX is not set}/dosdevices/f:" || true)
if [ -z "$f_host" ] || [ ! -d "$f_host" ]; then
  echo "drive F: is not mapped in $WINEPREFIX/dosdevices"
  exit 77
fi
scratch=$(mktemp -d "$f_host/$scratch_tag-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
name=$(basename "$scratch")
export ZVKBX_DRIVES="F=$f_host;Z=/"
