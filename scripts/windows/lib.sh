# shellcheck shell=bash
# The Windows side of the scripts' library: the mingw-w64 cross-build with the
# libraries it needs built once, and a private wine prefix to run it in.
# Sourced after scripts/lib.sh, not run.

REFLASHOR_WINDOWS_DIR="$REFLASHOR_ROOT/scripts/windows"

# What the cross-build needs, and what running its tests under wine needs besides.
# shellcheck disable=SC2034 # used by the scripts that source this file
REFLASHOR_WINDOWS_BUILD_PACKAGES=(
    dpkg-dev debian-archive-keyring
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    googletest
)
# shellcheck disable=SC2034 # as above
REFLASHOR_WINDOWS_TEST_PACKAGES=(wine64 wine bc python3)

# The mingw builds of libjpeg, libpng and GoogleTest (and Google Benchmark when
# the benchmarks ask for it), made once per compiler and kept between builds and
# checkouts. Change the version tag when the recipe changes, so that a prefix of
# an older recipe is not taken as complete.
reflashor_windows_prefix ()
{
    local compiler
    compiler="$(x86_64-w64-mingw32-gcc-posix -dumpfullversion 2>/dev/null || echo unknown)"
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/reflashor/mingw-prefix-v2-gcc$compiler"
}

# reflashor_debian_source_lists DIR: this machine's own apt sources as source
# lists in DIR: each deb822 .sources file with its Types: turned to deb-src, and
# each one-line "deb" entry turned to "deb-src", so that whatever archive, mirror
# or proxy the machine uses serves the source packages too. False when there is none.
reflashor_debian_source_lists ()
{
    local dir="$1" file found=1
    mkdir -p "$dir"
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$file" > "$dir/$(basename "$file")"
        grep -q '^Types: deb-src' "$dir/$(basename "$file")" && found=0
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" > "$dir/$(basename "$file").list"
        [ -s "$dir/$(basename "$file").list" ] && found=0
    done
    return "$found"
}

# reflashor_debian_sources WORK_DIR PACKAGE...: Debian's source packages as the
# release has them (not its later updates, which an archive may serve without
# their sources), unpacked in WORK_DIR, through private source lists made from
# the machine's own (reflashor_debian_source_lists), so that the machine's apt
# configuration stays as it is.
reflashor_debian_sources ()
{
    local work="$1"; shift
    local release packages=() p
    release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    for p in "$@"; do packages+=("$p${release:+/$release}"); done
    rm -rf "$work/apt/parts"
    reflashor_debian_source_lists "$work/apt/parts" || { echo "No package archive in the apt configuration" >&2; return 1; }
    mkdir -p "$work/apt/lists/partial"
    local apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts"
               -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
               -o APT::Sandbox::User=root)
    apt-get "${apt[@]}" update -qq || return 1
    (cd "$work" && apt-get "${apt[@]}" source -qq "${packages[@]}") >"$work/source.log" 2>&1 \
        || { cat "$work/source.log" >&2; return 1; }
}

# Builds the prefix when it is missing. Debian's JUCE has its bundled zlib,
# libpng and libjpeg removed and uses the system's, and Debian ships a mingw zlib
# but no mingw libpng or libjpeg: build Debian's own sources of those two.
reflashor_windows_dependencies ()
{
    local prefix="$1"
    [ -f "$prefix/.complete" ] && return 0

    local work
    work="$(mktemp -d "${TMPDIR:-/tmp}/reflashor-mingw-deps.XXXXXX")"
    local staging="$prefix.partial"
    rm -rf "$staging"
    echo "Building libjpeg, libpng and GoogleTest for mingw in $prefix"

    reflashor_debian_sources "$work" libjpeg-turbo libpng1.6 || return 1
    local jpeg=("$work"/libjpeg-turbo-*/) png=("$work"/libpng1.6-*/)
    # One && chain: errexit does not act inside a command that is followed by ||.
    {
        reflashor_mingw_install "$staging" "${jpeg[0]}" "$work/build-jpeg" \
            -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF &&
        # JUCE defines JPEG_INTERNALS, so it needs jpegint.h, as Debian's own
        # libjpeg62-turbo-dev ships it...
        cp "${jpeg[0]}/jpegint.h" "$staging/include/" &&
        # ...and it includes jpeglib.h inside its own namespace after <windows.h>,
        # where jconfig.h would leave out its typedef of boolean because rpcndr.h
        # has one: the namespace needs its own (the same type, so no clash).
        sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* also inside a namespace that includes this after windows.h */|' \
            "$staging/include/jconfig.h" &&

        reflashor_mingw_install "$staging" "${png[0]}" "$work/build-png" \
            -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON &&

        reflashor_mingw_install "$staging" /usr/src/googletest "$work/build-gtest" -DBUILD_SHARED_LIBS=OFF
    } >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; echo "(whole log: $work/build.log)" >&2; return 1; }

    local source
    for source in "${jpeg[0]}" "${png[0]}"; do basename "$source"; done > "$staging/.sources"
    touch "$staging/.complete"
    rm -rf "$prefix"
    mv "$staging" "$prefix"
    rm -rf "$work"
}

# Adds Google Benchmark, from Debian's source package, to a complete prefix when
# it is missing there. Only the benchmarks need it (scripts/bench-windows), so
# the build and tests don't wait for it.
reflashor_windows_benchmark_library ()
{
    local prefix="$1"
    [ -f "$prefix/.benchmark-complete" ] && return 0

    local work
    work="$(mktemp -d "${TMPDIR:-/tmp}/reflashor-mingw-bench.XXXXXX")"
    echo "Building Google Benchmark for mingw in $prefix"
    reflashor_debian_sources "$work" benchmark || return 1
    local bench=("$work"/benchmark-*/)
    # The library alone (its own tests would want GoogleTest built once more),
    # with the version that Debian's packaging gives it instead of git's.
    reflashor_mingw_install "$work/install" "${bench[0]}" "$work/build" -DBUILD_SHARED_LIBS=OFF \
        -DGIT_VERSION="$(basename "${bench[0]}" | sed 's/^benchmark-//')" -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
        -DBENCHMARK_INSTALL_DOCS=OFF >"$work/build.log" 2>&1 \
        || { tail -40 "$work/build.log" >&2; echo "(whole log: $work/build.log)" >&2; return 1; }

    # Installed apart and copied in, the mark last: a failed build leaves the prefix as it was.
    cp -a "$work/install/." "$prefix/" || return 1
    basename "${bench[0]}" >> "$prefix/.sources"
    touch "$prefix/.benchmark-complete"
    rm -rf "$work"
}

# reflashor_mingw_install INSTALL_DIR SOURCE_DIR BUILD_DIR [cmake options...]:
# a CMake project cross-built for mingw (Release) and installed.
reflashor_mingw_install ()
{
    local install="$1" source="$2" build="$3"; shift 3
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$REFLASHOR_ROOT/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$install" \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" &&
        cmake --build "$build" --parallel 2 && cmake --install "$build"
}

# reflashor_windows_configure BUILD_DIR WINE(0|1) [cmake options...]: the
# dependencies' prefix when it is missing, then the cross-build's configuration.
reflashor_windows_configure ()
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
        "${wineOptions[@]}" "$@"
}

# reflashor_windows_build BUILD_DIR WINE(0|1) [cmake options...]: configures and builds everything.
reflashor_windows_build ()
{
    reflashor_windows_configure "$@" || return 1
    reflashor_cmake_build "$1" --parallel 2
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
