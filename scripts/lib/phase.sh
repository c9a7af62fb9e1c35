# phase NAME COMMAND...: runs the command and, once it ends (also when it
# fails), prints how long it took, so a slow CI run shows where its time went.
# Returns the command's status.
phase()
{
    local name=$1 start=$SECONDS status=0 seconds
    shift
    "$@" || status=$?
    seconds=$((SECONDS - start))
    printf '== %s: %d.%d min (%d s)%s\n' "$name" $((seconds / 60)) $((seconds % 60 * 10 / 60)) "$seconds" \
        "$( ((status)) && printf ', failed with status %d' "$status")"
    return "$status"
}
