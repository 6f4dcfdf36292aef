# shellcheck shell=bash
# The scripts' own library: the packages, configuring and building, an X
# display, the main window as a user drives it, and the PASS/FAIL lines of the
# scripts that test the real programs. Sourced, not run.

REFLASHOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What a fresh Debian 12 machine needs to configure the build and to build and
# run the updater (scripts/run), with or without a display. GoogleTest is here
# because the build folder is configured with the tests that scripts/test builds.
REFLASHOR_PACKAGES=(
    cmake g++ make pkg-config ccache git
    juce-modules-source
    libgtest-dev libgmock-dev
    libudev-dev libsystemd-dev libasound2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libpng-dev libjpeg-dev
    xvfb xauth x11-utils
)

# What building the benchmarks and driving the real window need besides
# (scripts/test and the scripts that click and take screenshots).
# shellcheck disable=SC2034 # for the scripts that source this file
REFLASHOR_TEST_PACKAGES=(libbenchmark-dev xdotool imagemagick)

# What the real-kernel VM suite needs besides (scripts/kernel): QEMU, Debian's
# kernel, a static busybox for the initramfs, and udev, systemd, D-Bus and logind
# to run in the guest from the host's root; alsa-utils (amidi) for the MIDI checks.
# shellcheck disable=SC2034 # for the scripts that source this file
REFLASHOR_KERNEL_PACKAGES=(
    qemu-system-x86 linux-image-amd64 busybox-static cpio xz-utils binutils
    udev systemd dbus libpam-systemd alsa-utils
)

# Installs the packages that are missing, and only those: REFLASHOR_PACKAGES and
# the packages named.
# shellcheck disable=SC2120 # the packages named are optional
reflashor_install_packages ()
{
    local missing=()
    local p
    for p in "${REFLASHOR_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    reflashor_apt update -qq
    reflashor_apt install -y -qq --no-install-recommends "${missing[@]}"
}

# reflashor_apt ARGS...: apt-get, as root, one at a time: CI runs steps side by
# side, and apt-get fails at once where another holds its lists' lock (dpkg's
# lock it can wait for, and does, for anything else that installs meanwhile).
# The lock file is root's, so that the sticky /tmp lets every later run open it.
reflashor_apt ()
{
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive flock /tmp/reflashor-apt.lock \
        apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# reflashor_build BUILD_DIR [cmake options...]: configures, then builds everything.
reflashor_build ()
{
    reflashor_configure "$@"
    reflashor_cmake_build "$1" --parallel "$(nproc)"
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
        CCACHE_BASEDIR="$(dirname "$REFLASHOR_ROOT")"
        export CCACHE_BASEDIR CCACHE_NOHASHDIR=1
    fi
    mkdir -p "$dir"
    flock "$dir/.build-lock" cmake -S "$REFLASHOR_ROOT" -B "$dir" "${launcher[@]}" "$@"
}

# reflashor_cmake_build BUILD_DIR [options...]: cmake --build, one script at a
# time in a folder, as its configuring: CI runs scripts side by side that build
# the same folder.
reflashor_cmake_build ()
{
    local dir="$1"; shift
    flock "$dir/.build-lock" cmake --build "$dir" "$@"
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
        for _ in $(seq 1 50); do
            # Only a server whose lock names our Xvfb is ours: one started
            # meanwhile by a script beside this one answers too.
            if xdpyinfo >/dev/null 2>&1; then
                [ "$(tr -d ' ' < "/tmp/.X${n}-lock" 2>/dev/null)" = "$REFLASHOR_XVFB_PID" ] || break
                reflashor_intern_wm_atoms
                return 0
            fi
            kill -0 "$REFLASHOR_XVFB_PID" 2>/dev/null || break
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

# Safe in an EXIT trap under set -e: it never fails.
reflashor_stop_display ()
{
    [ -z "$REFLASHOR_XVFB_PID" ] || kill "$REFLASHOR_XVFB_PID" 2>/dev/null || true
    REFLASHOR_XVFB_PID=""
}

# The main window as a user sees it: its title, size and the places of its
# update and close buttons (REFLASHOR_WINDOW_TITLE, _WIDTH, _HEIGHT, _UPDATE_X,
# _UPDATE_Y, _CLOSE_FROM_RIGHT, _CLOSE_Y), from the file the app's process tests
# read too.
while IFS='=' read -r name value; do
    case "$name" in
        ''|'#'*) ;;
        TITLE) REFLASHOR_WINDOW_TITLE="$value" ;;
        *) printf -v "REFLASHOR_WINDOW_$name" '%d' "$((value))" ;;
    esac
done < "$REFLASHOR_ROOT/scripts/main-window.txt"

# reflashor_window_id [PID] [TITLE]: the id of the main window (of process PID
# only; with this title: a SysEx file names the window after itself), if it is there.
reflashor_window_id ()
{
    xdotool search ${1:+--pid "$1"} --name "^${2:-$REFLASHOR_WINDOW_TITLE}\$" 2>/dev/null | head -n 1
}

# reflashor_wait_window SECONDS [PID] [TITLE]: waits until the main window has
# its size and has stopped moving (it can be shown at another size for a
# moment, and is centred after), and prints its id. Fails after SECONDS, or
# once process PID has ended, printing the id of the window it saw, if any.
reflashor_wait_window ()
{
    local end=$((SECONDS + $1)) pid="${2:-}" title="${3:-}" id="" seen="" last=""
    while :; do
        id="$(reflashor_window_id "$pid" "$title")"
        if [ -n "$id" ]; then
            seen="$(xdotool getwindowgeometry "$id" 2>/dev/null | tr '\n' ' ')"
            if [[ "$seen" == *"Geometry: ${REFLASHOR_WINDOW_WIDTH}x${REFLASHOR_WINDOW_HEIGHT} "* && "$seen" == "$last" ]]; then
                echo "$id"
                return 0
            fi
            last="$seen"
        fi
        if (( SECONDS >= end )) || { [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; }; then
            echo "$id"
            return 1
        fi
        sleep 0.3
    done
}

# reflashor_window_geometry WINDOW: sets X, Y, WIDTH and HEIGHT to the window's.
reflashor_window_geometry ()
{
    X="" Y="" WIDTH="" HEIGHT=""
    local line
    while IFS= read -r line; do
        case "$line" in X=*|Y=*|WIDTH=*|HEIGHT=*) printf -v "${line%%=*}" '%s' "${line#*=}" ;; esac
    done < <(xdotool getwindowgeometry --shell "$1" 2>/dev/null)
    [ -n "$WIDTH" ]
}

# reflashor_click_update WINDOW, reflashor_click_close WINDOW: a click on the
# button, then the pointer out of the way (a button under it stays lit).
reflashor_click_update ()
{
    reflashor_click_at "$1" "$REFLASHOR_WINDOW_UPDATE_X" "$REFLASHOR_WINDOW_UPDATE_Y"
}

reflashor_click_close ()
{
    local X Y WIDTH
    reflashor_window_geometry "$1" || return 1
    reflashor_click_at "$1" $((WIDTH - REFLASHOR_WINDOW_CLOSE_FROM_RIGHT)) "$REFLASHOR_WINDOW_CLOSE_Y"
}

# reflashor_click_at WINDOW X Y: a click at a place in the window.
reflashor_click_at ()
{
    # shellcheck disable=SC2034 # all four are set: local, so that the caller's stay as they are
    local X Y WIDTH HEIGHT
    reflashor_window_geometry "$1" || return 1
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1 mousemove 0 0
}

# reflashor_update_button_rgb WINDOW: "R G B" of the update button, sampled left
# of its text, 10 pixels into the button (its centre is 47 in): green while the
# product is connected, red while it is not (pale when disabled, the hue stays).
# reflashor_shows_connected WINDOW, reflashor_shows_no_device WINDOW: that hue.
reflashor_update_button_rgb ()
{
    # shellcheck disable=SC2034 # all four are set: local, so that the caller's stay as they are
    local X Y WIDTH HEIGHT
    reflashor_window_geometry "$1" || return 1
    import -window root -crop "1x1+$((X + REFLASHOR_WINDOW_UPDATE_X - 47 + 10))+$((Y + REFLASHOR_WINDOW_UPDATE_Y))" txt:- \
        | sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}
reflashor_shows_connected () { local r g; read -r r g _ < <(reflashor_update_button_rgb "$1"); [ -n "$r" ] && (( g > r )); }
reflashor_shows_no_device () { local r g; read -r r g _ < <(reflashor_update_button_rgb "$1"); [ -n "$r" ] && (( r > g )); }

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

# reflashor_shellcheck: shellcheck over every shell script of the tree (under
# scripts/, tests/kernel/ and .ci/): each file that starts with a shell's #!
# line or names its shell to shellcheck. A warning that stays is disabled where
# it is, with its reason.
reflashor_shellcheck ()
{
    local shellScripts=() f
    while IFS= read -r -d '' f; do
        head -n 1 "$f" | grep -qE '^#!.*[/ ](ba|busybox )?sh$|^# shellcheck shell=' && shellScripts+=("${f#"$REFLASHOR_ROOT"/}")
    done < <(find "$REFLASHOR_ROOT/scripts" "$REFLASHOR_ROOT/tests/kernel" "$REFLASHOR_ROOT/.ci" -type f -print0 | sort -z)
    # From the root, where the scripts' "shellcheck source=" paths start.
    (cd "$REFLASHOR_ROOT" && shellcheck --external-sources "${shellScripts[@]}") \
        && echo "shellcheck: ${#shellScripts[@]} scripts clean"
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

# shellcheck disable=SC2120 # the label is optional
reflashor_summary ()
{
    echo "${1:+$1: }$REFLASHOR_PASSED passed, $REFLASHOR_FAILED failed"
    [ "$REFLASHOR_FAILED" = 0 ]
}
