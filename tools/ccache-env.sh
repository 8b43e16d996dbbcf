# Sourced by the build scripts (tools/setup.sh, tools/fuzz.sh, .ci/run): the
# compiler cache's settings, each kept when already set. The cache lies
# outside the clone, so a fresh clone starts warm; paths inside the clone are
# hashed relative to it, and the build folder's own path not at all, so a
# clone at another path hits the same entries (debug information then names
# the folder of the build that filled the entry).
_vv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$_vv_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# What the precompiled headers (VV_PCH) need to be cached: each build makes
# its own, with fresh times.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# One CI run's four builds (plain, two sanitized, the fuzz targets) take
# about 0.3 GB: room for several versions of each, and of other branches.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-2G}
unset _vv_root
