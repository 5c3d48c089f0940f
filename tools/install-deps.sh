#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with, skipping what is present.
# Used by run.sh and test.sh; safe to run again.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-multimedia-dev
  libfluidsynth-dev timgm6mb-soundfont
  librtmidi-dev libasound2-dev
  libsodium-dev
  # The desktop's session manager, spoken to directly (XSMP).
  libsm-dev libice-dev
  fonts-liberation2 lilypond-fonts
  # Pupils' names in their own letters (Arabic, Devanagari...; Chinese, Japanese
  # and Korean), on screen and in the reports: the fonts the package recommends.
  fonts-noto-core fonts-noto-cjk
  libaubio-dev sqlite3 libsqlite3-dev rt-tests poppler-utils
  libharfbuzz-dev libfontconfig-dev zlib1g-dev qpdf
  # Test only: the report tests build a small variable face with it (Debian's
  # fonts ship their static instances only); they skip without it.
  python3-fonttools
  libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox dbus-daemon
  qt6-translations-l10n
  xdotool imagemagick x11-utils
  # Test only: a copy of a program killed inside a given system call.
  strace
  dpkg-dev fakeroot lintian desktop-file-utils appstream librsvg2-bin acl
  # The claim tests mount an exFAT image (no hard links there) through FUSE.
  exfat-fuse exfatprogs
  # What the package depends on and the build does not bring: the package
  # test installs it with apt, offline, on an image of this computer.
  pkexec
)
# The fuzz targets (fuzz/, CMake option VOCARIS_FUZZ) build with clang and its
# libFuzzer runtime; only asked for with VOCARIS_FUZZ=ON, the normal build does
# without them.
if [ "${VOCARIS_FUZZ:-OFF}" = ON ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root (or install them) before building." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
