# Shared by the scripts: where things are, and small helpers. Sourced, never run.
KESTRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
KESTRA_CACHE=${KESTRA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestra}
KESTRA_BUILD=${KESTRA_BUILD:-$KESTRA_ROOT/build/mingw}
export KESTRA_ROOT KESTRA_CACHE KESTRA_BUILD

say() { printf '\033[1m%s\033[0m\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Runs a command as root: directly when we are root, otherwise through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# A short key of the given files' contents, for cache folders.
content_key() {
    cat "$@" 2>/dev/null | sha256sum | cut -c1-16
}

jobs_count() {
    local n
    n=$(nproc)
    echo $((n > 8 ? 8 : n))
}
