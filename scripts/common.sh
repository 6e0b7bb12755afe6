# Shared by the scripts in this folder.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${TOVRA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tovra}

die() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# Runs a command with its output in a log, whose end is shown only when the command fails.
quietly() {
    local log
    log=$(mktemp)
    "$@" >"$log" 2>&1 || {
        tail -n 20 "$log" >&2
        rm -f "$log"
        return 1
    }
    rm -f "$log"
}

# Several checkouts share the cache. Holds the named lock until the script ends.
lock_cache() {
    mkdir -p "$CACHE"
    exec 9>"$CACHE/$1.lock"
    flock 9
}
