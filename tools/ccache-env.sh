# Sourced by the build scripts: the compiler cache's folder, outside the clone
# so that every clone of the tree shares it.
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/vocaris-ccache}"
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/vocaris-ccache"
# Paths under the tree are hashed relative to it, so a clone or worktree in
# another folder finds what an earlier one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
