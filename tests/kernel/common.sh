# Shared by tests/kernel/suite and tests/kernel/access (sourced, not run):
# the build's identifiers and image, and the PASS/FAIL lines with their count.
# Needs $build, the build folder.
eval "$(sed -n 's/^REFLASHOR_\(USB_VENDOR_ID\|USB_PRODUCT_ID\|FIRMWARE_FILE\):[A-Z]*=\(.*\)$/export REFLASHOR_\1="\2"/p' "$build/CMakeCache.txt")"

passed=0 failed=0
check ()   # check "what" COMMAND...: one line for what the command showed
{
    local what="$1"; shift
    if "$@"; then echo "PASS: $what"; passed=$((passed + 1)); else echo "FAIL: $what"; failed=$((failed + 1)); fi
}

# until_ms MS COMMAND...: true once the command succeeds, false if it never did
# within MS of wall time (each try may itself take a while under emulation).
until_ms ()
{
    local end=$(( ${EPOCHREALTIME/./} / 1000 + $1 )); shift
    while (( ${EPOCHREALTIME/./} / 1000 < end )); do "$@" && return 0; sleep 0.2; done
    "$@"
}

# The closing line, and the status.
finish_checks ()
{
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}
