# shellcheck shell=bash
# What tests/kernel/suite, access and cli share (sourced, not run, after
# scripts/lib.sh): the build's identifiers and image, and waiting on a condition.
# Needs $build, the build folder.
# shellcheck disable=SC2154 # build is set by the script that sources this
eval "$(sed -n 's/^REFLASHOR_\(USB_VENDOR_ID\|USB_PRODUCT_ID\|FIRMWARE_FILE\):[A-Z]*=\(.*\)$/export REFLASHOR_\1="\2"/p' "$build/CMakeCache.txt")"

# until_ms MS COMMAND...: true once the command succeeds, false if it never did
# within MS of wall time (each try may itself take a while under emulation).
until_ms ()
{
    local end=$(( ${EPOCHREALTIME/./} / 1000 + $1 )); shift
    while (( ${EPOCHREALTIME/./} / 1000 < end )); do "$@" && return 0; sleep 0.2; done
    "$@"
}
