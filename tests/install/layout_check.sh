# check_layout EXPECTED: reads installed paths (files and links, relative to the
# root, one a line) from standard input; reports each required path missing and
# each path outside the allowed folders. Returns 1 when anything is reported.
check_layout() {
    local expected=$1 listed bad=0 kind path ok prefix
    listed=$(sort -u)
    while read -r kind path; do
        [ "$kind" = require ] || continue
        if ! grep -qxF "$path" <<<"$listed"; then
            echo "missing from the installation: $path"
            bad=1
        fi
    done <"$expected"
    while read -r path; do
        [ -n "$path" ] || continue
        ok=0
        while read -r kind prefix; do
            [ "$kind" = allow ] && [[ $path == "$prefix"* ]] && { ok=1; break; }
        done <"$expected"
        if [ $ok = 0 ]; then
            echo "installed outside the package's folders: $path"
            bad=1
        fi
    done <<<"$listed"
    return $bad
}
