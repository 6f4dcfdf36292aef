# shellcheck shell=bash
# The Windows side of the scripts' library: the mingw-w64 cross-build with the
# libraries it needs built once, and a private wine prefix to run it in.
# Sourced after scripts/lib.sh, not run.

REFLASHOR_WINDOWS_DIR="$REFLASHOR_ROOT/scripts/windows"

# What the cross-build needs, and what running its tests under wine needs besides.
# shellcheck disable=SC2034 # for the scripts that source this file
REFLASHOR_WINDOWS_BUILD_PACKAGES=(
    dpkg-dev debian-archive-keyring
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    googletest
)
# shellcheck disable=SC2034 # for the scripts that source this file
REFLASHOR_WINDOWS_TEST_PACKAGES=(wine64 wine bc python3)

# The mingw builds of libjpeg, libpng and GoogleTest, made once per compiler and
# kept between builds and checkouts. Change the version tag when the recipe changes.
reflashor_windows_prefix ()
{
    local compiler
    compiler="$(x86_64-w64-mingw32-gcc-posix -dumpfullversion 2>/dev/null || echo unknown)"
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/reflashor/mingw-prefix-v1-gcc$compiler"
}

# reflashor_debian_archive: the address of the Debian bookworm archive that this
# machine's apt configuration names (deb822 .sources files, or one-line lists).
reflashor_debian_archive ()
{
    local uri
    # deb822 files: the stanza that names the bookworm suite.
    uri="$(awk 'BEGIN { RS = "" }
        {
            u = ""; s = 0; n = split ($0, line, "\n")
            for (i = 1; i <= n; i++) {
                if (line[i] ~ /^URIs:/) { split (line[i], f, " "); u = f[2] }
                if (line[i] ~ /^Suites:/ && (line[i] " ") ~ / bookworm /) s = 1
            }
            if (s && u != "") { print u; exit }
        }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
    # One-line files: "deb [options] URI bookworm ...".
    [ -n "$uri" ] || uri="$(sed -E 's/\[[^]]*\] *//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
                           | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' || true)"
    [ -n "$uri" ] && echo "$uri"
}

# Builds the prefix when it is missing. Debian's JUCE has its bundled zlib,
# libpng and libjpeg removed and uses the system's, and Debian ships a mingw zlib
# but no mingw libpng or libjpeg: build Debian's own sources of those two.
reflashor_windows_dependencies ()
{
    local prefix="$1"
    [ -f "$prefix/.complete" ] && return 0

    local toolchain="$REFLASHOR_ROOT/cmake/mingw-w64-x86_64.cmake"
    local work
    work="$(mktemp -d "${TMPDIR:-/tmp}/reflashor-mingw-deps.XXXXXX")"
    local staging="$prefix.partial"
    rm -rf "$staging"
    echo "Building libjpeg, libpng and GoogleTest for mingw in $prefix"

    # A private deb-src list on the archive this machine's apt already uses, so
    # that the machine's apt configuration stays as it is.
    local archive
    archive="$(reflashor_debian_archive)" || { echo "No Debian bookworm archive in the apt configuration" >&2; return 1; }
    mkdir -p "$work/apt/parts" "$work/apt/lists/partial"
    cat > "$work/apt/parts/sources.sources" <<SOURCES
Types: deb-src
URIs: $archive
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    local apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts"
               -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
               -o APT::Sandbox::User=root)
    apt-get "${apt[@]}" update -qq || return 1
    (cd "$work" && apt-get "${apt[@]}" source -qq libjpeg-turbo libpng1.6) >"$work/source.log" 2>&1 \
        || { cat "$work/source.log" >&2; return 1; }
    local jpegs=("$work"/libjpeg-turbo-*/) pngs=("$work"/libpng1.6-*/)
    local jpeg="${jpegs[0]}" png="${pngs[0]}"

    local common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
                  -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_C_COMPILER_LAUNCHER=ccache
                  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    (
        set -e
        cmake -S "$jpeg" -B "$work/build-jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
        cmake --build "$work/build-jpeg" --parallel 2
        cmake --install "$work/build-jpeg"
        # JUCE defines JPEG_INTERNALS, so it needs jpegint.h, as Debian's own
        # libjpeg62-turbo-dev ships it...
        cp "$jpeg/jpegint.h" "$staging/include/"
        # ...and it includes jpeglib.h inside its own namespace after <windows.h>,
        # where jconfig.h would leave out its typedef of boolean because rpcndr.h
        # has one: the namespace needs its own (the same type, so no clash).
        sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* also inside a namespace that includes this after windows.h */|' \
            "$staging/include/jconfig.h"

        cmake -S "$png" -B "$work/build-png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
              -DZLIB_USE_STATIC_LIBS=ON
        cmake --build "$work/build-png" --parallel 2
        cmake --install "$work/build-png"

        cmake -S /usr/src/googletest -B "$work/build-gtest" "${common[@]}" -DBUILD_SHARED_LIBS=OFF
        cmake --build "$work/build-gtest" --parallel 2
        cmake --install "$work/build-gtest"
    ) >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; echo "(whole log: $work/build.log)" >&2; return 1; }

    basename -a "$jpeg" "$png" > "$staging/.sources"
    touch "$staging/.complete"
    rm -rf "$prefix"
    mv "$staging" "$prefix"
    rm -rf "$work"
}

# reflashor_windows_build BUILD_DIR WINE(0|1) [cmake options...]
reflashor_windows_build ()
{
    local dir="$1" wine="$2"; shift 2
    local prefix
    prefix="$(reflashor_windows_prefix)"
    reflashor_windows_dependencies "$prefix" || return 1

    # Tests are listed when ctest runs them, not after the link: a Windows test
    # program cannot run on the build machine (ctest runs it under wine).
    local wineOptions=(-DREFLASHOR_WINE_VBLANK_SHIM=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST)
    if [ "$wine" = 1 ]; then
        wineOptions=(-DREFLASHOR_WINE_VBLANK_SHIM=ON
                     -DCMAKE_CROSSCOMPILING_EMULATOR="$REFLASHOR_WINDOWS_DIR/wine-run"
                     -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST)
    fi
    reflashor_configure "$dir" \
        -DCMAKE_TOOLCHAIN_FILE="$REFLASHOR_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DGTest_DIR="$prefix/lib/cmake/GTest" \
        -DREFLASHOR_BUILD_BENCH=OFF -DREFLASHOR_BUILD_TOOLS=OFF \
        "${wineOptions[@]}" "$@" || return 1
    cmake --build "$dir" --parallel 2
}

#===============================================================================
# Wine: a private prefix and X display for the caller's shell.
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: wineboot would offer to download them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# reflashor_wine_prefix DIR: makes the prefix once and uses it.
reflashor_wine_prefix ()
{
    export WINEPREFIX="$1"
    [ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
    # Xvfb has no window manager, and wine would wait for one to acknowledge each
    # hidden or destroyed top-level window (28 s to quit the app instead of 0.2 s).
    # Unmanaged windows need no answer and still carry their titles for xdotool.
    grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null \
        || wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
}

# Starts the prefix's wineserver and its services now, so that they don't
# inherit the output pipes of the first test (ctest would wait for them to close).
reflashor_wine_start ()
{
    wineserver -p
    wine cmd /c exit >/dev/null 2>&1 || true
}

# Ends this prefix's wineserver and every wine process in it.
reflashor_wine_stop ()
{
    [ -n "${WINEPREFIX:-}" ] || return 0
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}
