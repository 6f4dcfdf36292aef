# Shared by scripts/run and scripts/test: packages, configure and build.
# Sourced, not run.

REFLASHOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything a fresh Debian 12 machine needs to build, test and run the updater.
REFLASHOR_PACKAGES=(
    cmake g++ make pkg-config ccache git
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libudev-dev libsystemd-dev libasound2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libpng-dev libjpeg-dev
    xvfb xauth xdotool x11-utils imagemagick
)

# What the real-kernel VM suite needs besides (scripts/kernel): QEMU, Debian's
# kernel, a static busybox for the initramfs, and udev, systemd, D-Bus and logind
# to run in the guest from the host's root; alsa-utils (amidi) for the MIDI checks.
REFLASHOR_KERNEL_PACKAGES=(
    qemu-system-x86 linux-image-amd64 busybox-static cpio xz-utils binutils
    udev systemd dbus libpam-systemd alsa-utils
)

# Installs the packages that are missing, and only those.
reflashor_install_packages ()
{
    local missing=()
    local p
    for p in "${REFLASHOR_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# reflashor_build BUILD_DIR [cmake options...]: configures once, then builds everything.
reflashor_build ()
{
    reflashor_configure "$@"
    cmake --build "$1" --parallel "$(nproc)"
}

# reflashor_configure BUILD_DIR [cmake options...]: configures, with ccache when there is one.
reflashor_configure ()
{
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        # JUCE's module sources are the bulk of the build: share their objects
        # between build folders and checkouts.
        export CCACHE_BASEDIR="$(dirname "$REFLASHOR_ROOT")" CCACHE_NOHASHDIR=1
    fi
    cmake -S "$REFLASHOR_ROOT" -B "$dir" "${launcher[@]}" "$@"
}

# reflashor_app_path BUILD_DIR: the built app's path, as CMake wrote it at configure time.
reflashor_app_path ()
{
    cat "$1/reflashor-app-path"
}

# Starts Xvfb on a free display when there is none; the caller's EXIT trap stops it.
REFLASHOR_XVFB_PID=""
reflashor_ensure_display ()
{
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X${n}-lock" ] && continue
        # -noreset keeps the server's atoms when the last client leaves (between tests).
        Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        REFLASHOR_XVFB_PID=$!
        export DISPLAY=":${n}"
        local i
        for i in $(seq 1 50); do
            if xdpyinfo >/dev/null 2>&1; then
                reflashor_intern_wm_atoms
                return 0
            fi
            sleep 0.1
        done
        kill "$REFLASHOR_XVFB_PID" 2>/dev/null
        REFLASHOR_XVFB_PID=""
    done
    echo "Could not start Xvfb" >&2
    return 1
}

# A bare X server has no window manager, so the atoms one would create do not
# exist; JUCE looks WM_PROTOCOLS up without creating it, sets a window property
# with the missing atom, and the server's BadAtom error ends the process.
reflashor_intern_wm_atoms ()
{
    local atom
    for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING WM_CHANGE_STATE WM_STATE; do
        xprop -root -f REFLASHOR_ATOM 32a -set REFLASHOR_ATOM "$atom"
    done
    xprop -root -remove REFLASHOR_ATOM
}

reflashor_stop_display ()
{
    [ -n "$REFLASHOR_XVFB_PID" ] && kill "$REFLASHOR_XVFB_PID" 2>/dev/null
    REFLASHOR_XVFB_PID=""
}

# The sanitizers' run-time options for scripts/test and scripts/fuzz. Each
# suppressions file may hold only reports inside JUCE or the system libraries,
# each with its reason; a report in our own code is mended, not suppressed.
reflashor_sanitizer_environment ()
{
    local s="$REFLASHOR_ROOT/scripts/sanitizers"
    # print_stacktrace: UBSan otherwise names only the line, not how it was reached.
    export UBSAN_OPTIONS="print_stacktrace=1:suppressions=$s/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$s/lsan.supp"
    export TSAN_OPTIONS="suppressions=$s/tsan.supp"
}

# Checks for the scripts that test the real programs: one line per check, one
# closing line, one format everywhere.
#   reflashor_check "what" COMMAND...   runs COMMAND; prints "PASS: what" or "FAIL: what"
#   reflashor_summary [LABEL]           prints "[LABEL: ]N passed, N failed"; fails if any failed
REFLASHOR_PASSED=0 REFLASHOR_FAILED=0
reflashor_check ()
{
    local what="$1"; shift
    if "$@"; then
        echo "PASS: $what"; REFLASHOR_PASSED=$((REFLASHOR_PASSED + 1))
    else
        echo "FAIL: $what"; REFLASHOR_FAILED=$((REFLASHOR_FAILED + 1))
    fi
}

reflashor_summary ()
{
    echo "${1:+$1: }$REFLASHOR_PASSED passed, $REFLASHOR_FAILED failed"
    [ "$REFLASHOR_FAILED" = 0 ]
}
