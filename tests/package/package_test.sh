#!/usr/bin/env bash
# Builds the Debian packages of the build folder, unpacks them into a
# scratch root (no installation on the machine) and builds and runs a small
# C program against that root twice: through pkg-config and through
# find_package(zvkbx).
# package_test.sh BUILD_DIR CONSUMER_DIR C_COMPILER VERSION
set -euo pipefail
build=$1 consumer=$2 cc=$3 version=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/debs" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
for pkg in libzvkbx1 libzvkbx-dev zvkbx; do
  deb=$(ls "$scratch"/debs/"$pkg"_"$version"_*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$pkg: Depends: $depends"
  case $pkg in
    libzvkbx1 | zvkbx) [[ $depends == *libc6* && $depends == *libstdc++6* ]] ;;
    libzvkbx-dev) [[ $depends == *"libzvkbx1 (= $version)"* ]] ;;
  esac || { echo "$pkg: dependencies not filled in"; exit 1; }
  dpkg-deb -x "$deb" "$root"
done
libdir=$(dirname "$(find "$root/usr/lib" -name 'libzvkbx.so.1' | head -n 1)")
[ -f "$root/usr/include/zvkbx/zvkbx.h" ] && [ -x "$root/usr/bin/zvkbx" ] && [ -L "$libdir/libzvkbx.so" ]
expected="zvkbx $version crc32 352441c2"

# pkg-config, with the .pc file of the unpacked root only.
flags=$(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs zvkbx)
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -Werror "$consumer/consumer.c" $flags -o "$scratch/with-pkg-config"
out=$(LD_LIBRARY_PATH=$libdir "$scratch/with-pkg-config")
[ "$out" = "$expected" ] || { echo "pkg-config build: '$out'"; exit 1; }
echo "pkg-config: $out"

# find_package(zvkbx), with the CMake package of the unpacked root.
cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$scratch/cmake.log" 2>&1 || { cat "$scratch/cmake.log"; exit 1; }
cmake --build "$scratch/consumer" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
out=$(LD_LIBRARY_PATH=$libdir "$scratch/consumer/consumer")
[ "$out" = "$expected" ] || { echo "find_package build: '$out'"; exit 1; }
echo "find_package: $out"
