#!/usr/bin/env bash
# Builds the suite's programs (Release, as tools/build.sh does) and makes its Debian
# package build/package/Vocaris.deb, then checks it with lintian. Installs
# what is missing first when run as root. Extra arguments go to the CMake
# configure step.
#   sudo apt-get install ./build/package/Vocaris.deb   # install it
#   sudo Netstall --complete                           # complete the installation
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
# Only what the package holds is built.
BUILD_TARGETS=package_contents ./tools/build.sh "$@"
package="$(cd "$BUILD_DIR" && pwd)/package"
rm -f "$package/Vocaris.deb"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$package" >/dev/null
deb="$BUILD_DIR/package/Vocaris.deb"
echo "Package: $deb"
if command -v lintian >/dev/null; then
  # Errors fail the package; the warnings that stay are listed in the README.
  lintian --fail-on error "$deb"
fi
