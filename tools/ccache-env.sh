# Sourced by the build scripts: the compiler cache's folder, outside the clone
# so that every clone of the tree shares it.
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/vocaris-ccache}"
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/vocaris-ccache"
