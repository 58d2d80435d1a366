#!/usr/bin/env bash
# Builds the C libraries that Volmira's 64-bit Windows build links, as static libraries for
# x86_64-w64-mingw32, from Debian's own source packages, into one prefix outside the repo; prints
# that prefix as the last line of stdout (everything else goes to stderr):
#
#     prefix=$(scripts/build-windows-deps.sh | tail -n1)
#     PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig \
#         pkg-config --static --cflags --libs sndfile flac libebur128 libpng libjpeg
#
# usage: scripts/build-windows-deps.sh [--refresh] [--rebuild]
#   --refresh  ask the mirror for the source versions now, even if it was asked less than a day ago
#   --rebuild  build again even if a finished prefix for these versions exists
# environment:
#   VOLMIRA_MINGW_CACHE  where everything lives (default ${XDG_CACHE_HOME:-$HOME/.cache}/volmira/mingw-w64)
#   VOLMIRA_MINGW_JOBS   parallel build jobs (default 2)
#
# Libraries (pkg-config names): ogg, flac (libFLAC, C only), vorbis and vorbisenc (libvorbis),
# opus, libmpg123 (mpg123's decoder library alone), lame (LAME's libmp3lame, the encoder alone),
# libpng and libpng16, libjpeg (libjpeg-turbo, libjpeg 6b API), libebur128, sndfile (with all of
# those codecs: WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3; `pkg-config --static --libs sndfile`
# names every library it needs), benchmark (Google Benchmark, for the benchmarks). zlib is
# Debian's libz-mingw-w64-dev, which is outside the prefix: its pkgconfig dir is
# /usr/x86_64-w64-mingw32/lib/pkgconfig.
#
# Sources: `apt-get source` through an apt configuration of its own under the cache (its own
# deb-src lines made from the system's deb lines, its own lists and archive cache), so the system's
# apt setup is never touched. No version is pinned: each package is the newest version the mirror
# serves. The mirror may lack some files of a source package (the .dsc, the upstream tarball's
# signature, or Debian's patch tarball); then the newest version whose upstream and Debian
# tarballs are both there is taken, with a .dsc written from the signed Sources index, naming only
# the files that are there, when the .dsc or the signature is missing, and failing that the
# newest upstream tarball alone, with a warning that Debian's patches are not applied. apt checks
# every file against the signed index either way. Opus and LAME are built with autotools, as
# Debian builds them, their build files made again with autoreconf (Debian's patches to LAME
# change them); the others with CMake.
#
# Cache layout ($cache):
#   prefix-<key>/   the finished prefix: include/, lib/*.a, lib/pkgconfig/*.pc, lib/cmake/,
#                   share/volmira-deps/sources (what it was built from)
#   current         symlink to the newest finished prefix
#   apt/ sources/   the private apt state and the downloaded source packages
#   checked         its age is the time since the mirror was last asked for versions
# <key> hashes this script's code (not its comments), the toolchain's versions and the chosen
# source versions, so a change in any of them builds a new prefix (and the older one is deleted).
# The mirror is asked about a finished prefix at most once a day (or with --refresh); until then a
# run only prints it, without touching the network. When the mirror cannot be reached, apt keeps
# the index it had and the sources already downloaded serve, so the same prefix comes out, with
# apt's warnings shown. A build goes into prefix-<key>.partial and is renamed when complete, so
# an interrupted build never looks finished; the next run clears what it left.
set -euo pipefail

readonly host=x86_64-w64-mingw32
readonly host_sysroot=/usr/$host
readonly script_path=$(readlink -f "${BASH_SOURCE[0]}")
readonly cache=${VOLMIRA_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/volmira/mingw-w64}
readonly jobs=${VOLMIRA_MINGW_JOBS:-2}
readonly recheck_minutes=1440
# In build order: flac and libvorbis need ogg, libsndfile every codec before it.
readonly sources=(libogg flac libvorbis opus mpg123 lame libpng1.6 libjpeg-turbo libebur128 libsndfile benchmark)
# The pkg-config modules they install.
readonly modules=(ogg flac vorbis vorbisenc opus libmpg123 lame libpng libpng16 libjpeg libebur128 sndfile benchmark)
readonly tool_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev libz-mingw-w64-dev
    dpkg-dev cmake make pkg-config nasm xz-utils bzip2 autoconf automake libtool
)

# Only the prefix goes to stdout, so callers can take the last line.
exec 3>&1 1>&2

say() { echo "build-windows-deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

refresh=false
rebuild=false
for arg in "$@"; do
    case $arg in
        --refresh) refresh=true ;;
        --rebuild) refresh=true; rebuild=true ;;
        -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$script_path"; exit 0 ;;
        *) die "unknown argument '$arg' (try --help)" ;;
    esac
done

install_tools() {
    local missing=() package
    for package in "${tool_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    say "installing from Debian: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# What the build depends on besides the sources: this script's code and the toolchain.
tool_fingerprint() {
    grep -v '^[[:space:]]*#' "$script_path" | sha256sum | cut -d' ' -f1
    dpkg-query -W -f='${Package} ${Version}\n' "${tool_packages[@]}"
}

# --- a private apt, for source packages only -------------------------------------------------

readonly apt_dir=$cache/apt

apt_private() {
    local tool=$1; shift
    "$tool" -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
        -o Dir::State::Lists="$apt_dir/lists" \
        -o Dir::Cache="$apt_dir/cache" \
        -o APT::Sandbox::User="$(id -un)" \
        "$@"
}

# deb-src twins of the system's deb entries, in both of apt's formats.
write_apt_sources() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local list=/etc/apt/sources.list file
    { [ -f "$list" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
      for file in /etc/apt/sources.list.d/*.list; do
          [ -f "$file" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file"
      done; true; } > "$apt_dir/sources.list"
    rm -f "$apt_dir/sources.list.d"/*.sources
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # Only stanzas whose Types has deb; each becomes deb-src alone.
        awk 'BEGIN { RS = ""; FS = "\n" }
             { out = ""; deb = 0
               for (i = 1; i <= NF; i++) {
                   line = $i
                   if (line ~ /^Types:/) {
                       if ((substr(line, 7) " ") ~ /[ \t]deb[ \t]/) deb = 1
                       line = "Types: deb-src"
                   }
                   out = out line "\n"
               }
               if (deb) printf "%s\n", out }' \
            "$file" > "$apt_dir/sources.list.d/$(basename "$file")"
    done
    [ -s "$apt_dir/sources.list" ] || compgen -G "$apt_dir/sources.list.d/*.sources" >/dev/null \
        || die "no deb entries found in /etc/apt to derive deb-src entries from"
}

update_source_index() {
    write_apt_sources
    say "reading the mirror's source index"
    apt_private apt-get -q update < /dev/null > "$apt_dir/update.log" 2>&1 \
        || { cat "$apt_dir/update.log"; return 1; }
    # apt-get update succeeds when it cannot reach the mirror, keeping the index it had.
    sed -n 's/^\([WE]: \)/build-windows-deps: apt: \1/p' "$apt_dir/update.log"
}

# The index's versions of a source package, newest first.
index_versions() {
    local versions=() version i
    mapfile -t versions < <(apt_private apt-cache showsrc --only-source "$1" 2>/dev/null \
        | sed -n 's/^Version: //p' | sort -u)
    # Insertion sort by Debian's version order (sort -V gets ~ and epochs wrong).
    local sorted=()
    for version in "${versions[@]}"; do
        for ((i = ${#sorted[@]}; i > 0; i--)); do
            dpkg --compare-versions "${sorted[i-1]}" ge "$version" && break
            sorted[i]=${sorted[i-1]}
        done
        sorted[i]=$version
    done
    printf '%s\n' "${sorted[@]}"
}

# The index's stanza for one version of a source package.
index_stanza() {
    apt_private apt-cache showsrc --only-source "$1" 2>/dev/null \
        | awk -v v="Version: $2" 'BEGIN { RS = ""; FS = "\n" }
              { for (i = 1; i <= NF; i++) if ($i == v) { print; exit } }'
}

# File names the index lists for a source package version (its .dsc included).
index_files() {
    index_stanza "$1" "$2" | awk '/^Checksums-Sha256:/ { f = 1; next } /^[^ ]/ { f = 0 } f { print $3 }'
}

# A .dsc made from the signed index, for when the mirror lacks the real one or a file it names
# (the upstream signature); it names only the tarballs that are there, and dpkg-source checks
# them against its checksums just the same.
write_dsc_from_index() {
    local package=$1 version=$2 dsc=$3
    index_stanza "$package" "$version" | awk -v dir="$(dirname "$dsc")" '
        /^[^ ]/ { keep = ($1 !~ /^(Directory|Priority|Section|Package-List):$/)
                  files = ($1 ~ /^(Files|Checksums-[^:]*):$/) }
        /^Package:/ { sub(/^Package:/, "Source:") }
        files && /^ / && ($NF ~ /\.dsc$/ || system("test -f \"" dir "/" $NF "\"") != 0) { next }
        keep { print }' > "$dsc"
}

# Downloads one version into its own directory (apt skips files it already has, checking their
# hashes) and says how complete it is: "debian" when the upstream and Debian parts are there,
# "upstream" when only the upstream tarball is, nothing otherwise.
fetch_version() {
    local package=$1 version=$2
    local dir=$cache/sources/$package/$version
    mkdir -p "$dir"
    (cd "$dir" && apt_private apt-get -q source --only-source --download-only "$package=$version") \
        < /dev/null > "$dir/fetch.log" 2>&1 || true
    local file have_all=true orig=""
    while read -r file; do
        case $file in
            # Not needed to build: apt checks the tarball against the signed index.
            *.dsc | *.asc) ;;
            *.orig.tar.*) [ -f "$dir/$file" ] && orig=$file || have_all=false ;;
            *) [ -f "$dir/$file" ] || have_all=false ;;
        esac
    done < <(index_files "$package" "$version")
    if $have_all; then
        echo debian
    elif [ -n "$orig" ]; then
        echo upstream
    fi
}

# Picks and fetches each source package; writes "package version completeness" lines.
choose_sources() {
    local package version state best
    for package in "${sources[@]}"; do
        best=""
        while read -r -u 4 version; do
            [ -n "$version" ] || continue
            state=$(fetch_version "$package" "$version")
            if [ "$state" = debian ]; then
                best="$version debian"
                break
            elif [ "$state" = upstream ] && [ -z "$best" ]; then
                best="$version upstream"
            fi
        done 4< <(index_versions "$package")
        [ -n "$best" ] || die "the mirror serves no version of the source package $package"
        [ "${best#* }" = debian ] \
            || say "warning: the mirror lacks Debian's packaging of $package ${best% *}: building its upstream source without Debian's patches"
        echo "$package $best"
    done
}

# Unpacks a chosen source package into $2, with Debian's patches applied as apt-get source does.
unpack_source() {
    local package=$1 version=$2 state=$3 dest=$4
    local dir=$cache/sources/$package/$version
    if [ "$state" = debian ]; then
        local dsc file
        dsc=$(index_files "$package" "$version" | grep '\.dsc$')
        while read -r file; do
            if [ ! -f "$dir/$file" ]; then
                dsc=from-index.dsc
                write_dsc_from_index "$package" "$version" "$dir/$dsc"
                break
            fi
        done < <(index_files "$package" "$version")
        dpkg-source -x "$dir/$dsc" "$dest" > "$dest.unpack.log" 2>&1 \
            || { cat "$dest.unpack.log"; die "dpkg-source could not unpack $package $version"; }
    else
        mkdir -p "$dest"
        tar -xf "$(compgen -G "$dir/*.orig.tar.*" | head -n1)" -C "$dest" --strip-components=1
    fi
}

# --- building ---------------------------------------------------------------------------------

write_toolchain_file() {
    cat > "$1" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH "$2" $host_sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# Configures, builds and installs one CMake project into the staging prefix; $extra_cflags, when
# set, is added to the C compiler's flags.
build_cmake() {
    local name=$1 src=$2; shift 2
    local build=$work/build/$name log=$work/logs/$name.log
    say "building $name"
    # From inside the work dir, so that nothing can land in the caller's directory; the typed
    # LIBDIR stays relative (an untyped one becomes relative to the working directory).
    (
        cd "$work"
        # CMAKE_BUILD_TYPE=None keeps our flags (libjpeg-turbo turns Release's -O2 into -O3);
        # NDEBUG as in a release build: without it libFLAC prints its CPU report to stderr.
        CFLAGS="-O2 -DNDEBUG ${extra_cflags:-}" CXXFLAGS="-O2 -DNDEBUG" cmake -S "$src" -B "$build" -G "Unix Makefiles" \
            -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
            -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR:PATH=lib \
            -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_BUILD_TYPE=None \
            -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" &&
        cmake --build "$build" -j"$jobs" &&
        cmake --install "$build"
    ) > "$log" 2>&1 || { tail -n 40 "$log"; die "building $name failed; full log: $log"; }
}

# Configures, builds and installs one autotools project into the staging prefix, with its build
# files made again first, as Debian's build does; $extra_cflags as for build_cmake.
build_autotools() {
    local name=$1 src=$2; shift 2
    local build=$work/build/$name log=$work/logs/$name.log
    say "building $name"
    mkdir -p "$build"
    (
        cd "$src"
        autoreconf -fi &&
        cd "$build" &&
        CFLAGS="-O2 -DNDEBUG ${extra_cflags:-}" "$src/configure" --host=$host --prefix="$stage" --libdir="$stage/lib" \
            --enable-static --disable-shared "$@" &&
        make -j"$jobs" &&
        make install
    ) > "$log" 2>&1 || { tail -n 40 "$log"; die "building $name failed; full log: $log"; }
}

build_all() {
    local package version state src
    while read -r -u 4 package version state; do
        src=$work/src/$package
        unpack_source "$package" "$version" "$state" "$src"
        case $package in
            libogg) build_cmake ogg "$src" -DINSTALL_DOCS=OFF ;;
            flac)
                # Stack protection would make every static user link libssp, which flac.pc does
                # not say; Debian's MinGW toolchain does not add it by itself either.
                build_cmake flac "$src" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
                    -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
                    -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF ;;
            libvorbis) build_cmake libvorbis "$src" ;;
            opus)
                # As Debian configures it (the release's CMake build lacks one of its own files):
                # floating point, each x86 extension chosen at run time, and no stack protection
                # on Windows. _FORTIFY_SOURCE set to 0 keeps its configure from setting 2, whose
                # checks need libssp, as flac's would.
                extra_cflags=-D_FORTIFY_SOURCE=0 \
                    build_autotools opus "$src" --enable-custom-modes --disable-doc --disable-extra-programs ;;
            mpg123)
                # Its CMake build of the decoder library alone (Debian's builds the player and its
                # audio outputs too). libmpg123.pc's private libraries are left empty there; its
                # Unicode file names on Windows need shlwapi, as the autotools build would say.
                # Without its notes on damaged frames, which it would print to standard error
                # through volmira-host's own lines (on Linux the tool makes the decoder quiet).
                build_cmake mpg123 "$src/ports/cmake" -DBUILD_LIBOUT123=OFF -DLIBMPG123_LIBS=-lshlwapi \
                    -DNO_MESSAGES=ON ;;
            lame)
                # The encoder alone: libsndfile decodes MP3 with libmpg123.
                build_autotools lame "$src" --disable-frontend --disable-decoder --disable-rpath ;;
            libpng1.6)
                # The static libz.a by path: CMake would otherwise pick zlib's DLL import library.
                build_cmake libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
                    -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
                    -DZLIB_LIBRARY="$host_sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$host_sysroot/include" ;;
            libjpeg-turbo)
                # Its tools are always built; they are removed from the prefix afterwards.
                build_cmake libjpeg-turbo "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
                    -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
                # JUCE includes the library's internals, which Debian's libjpeg package installs too.
                install -m 644 "$src/jpegint.h" "$stage/include/" ;;
            libebur128) build_cmake libebur128 "$src" ;;
            libsndfile)
                # FLAC__NO_DLL, which finding libFLAC with its own module does not give it.
                extra_cflags=-DFLAC__NO_DLL build_cmake libsndfile "$src" -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON \
                    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_REGTEST=OFF \
                    -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF ;;
            benchmark)
                # Without git metadata its version comes from GIT_VERSION, as Debian's rules pass it.
                build_cmake benchmark "$src" -DGIT_VERSION="${version%%-*}" \
                    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
                    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_INSTALL_DOCS=OFF ;;
            *) die "no build recipe for $package" ;;
        esac
    done 4< "$work/sources"
}

# libsndfile leaves out, without failing, a codec whose library it does not find; and sf_open
# reaches every codec, so a program that calls it links them all, as volmira-host.exe does: what
# static linking lacks (a library, a define) shows here rather than there.
check_sndfile() {
    local sndfile_libs library
    sndfile_libs=" $(pkg-config --static --libs sndfile) "
    for library in FLAC ogg vorbis vorbisenc opus mpg123 mp3lame; do
        [[ $sndfile_libs == *" -l$library "* ]] || die "libsndfile was built without $library: $sndfile_libs"
    done
    echo '#include <sndfile.h>
          int main (void) { SF_INFO info = { 0 }; return sf_open ("in.wav", SFM_READ, &info) != NULL; }' \
        > "$work/links.c"
    # shellcheck disable=SC2046 # pkg-config's flags are words
    $host-gcc-posix -static -o "$work/links.exe" "$work/links.c" $(pkg-config --static --cflags --libs sndfile) \
        > "$work/logs/links.log" 2>&1 || { cat "$work/logs/links.log"; die "a program cannot link libsndfile"; }
}

# Leaves only what linking needs, with paths that name the final prefix.
finish_prefix() {
    # flac installs the libFLAC++ headers even when libFLAC++ is not built.
    rm -rf "$stage/share/man" "$stage/share/doc" "$stage/include/FLAC++"
    rm -f "$stage"/bin/*.exe "$stage"/lib/*.la
    rmdir "$stage/bin" 2>/dev/null || true
    # A static libFLAC needs FLAC__NO_DLL, or its header declares every function dllimport; the
    # CMake package says so, flac.pc does not.
    sed -i '/^Cflags:/{/FLAC__NO_DLL/!s/$/ -DFLAC__NO_DLL/}' "$stage/lib/pkgconfig/flac.pc"
    check_sndfile
    local file
    { grep -rlIF "$stage" "$stage" || true; } | while read -r file; do
        sed -i "s|$stage|$final|g" "$file"
    done
    mkdir -p "$stage/share/volmira-deps"
    cp "$work/sources" "$stage/share/volmira-deps/sources"
    tool_fingerprint > "$stage/share/volmira-deps/tools"
    # Every module must be there and resolve, with its private dependencies, from the prefix and
    # zlib alone.
    local module
    for module in "${modules[@]}"; do
        PKG_CONFIG_LIBDIR="$stage/lib/pkgconfig:$host_sysroot/lib/pkgconfig" PKG_CONFIG_PATH= \
            pkg-config --static --exists "$module" || die "pkg-config finds no $module in the prefix"
    done
}

# --- main -------------------------------------------------------------------------------------

install_tools
mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9

current=$cache/current
# A finished prefix built by this script with this toolchain.
current_is_usable() {
    [ -d "$current/" ] && cmp -s <(tool_fingerprint) "$current/share/volmira-deps/tools"
}

if ! $refresh && current_is_usable \
    && [ -n "$(find "$cache/checked" -mmin -"$recheck_minutes" 2>/dev/null)" ]; then
    echo "$(readlink -f "$current")" >&3
    exit 0
fi

# Leftovers of interrupted runs.
rm -rf "$cache"/prefix-*.partial "$cache"/work.*

if ! update_source_index; then
    # Offline, the last build still serves; it is checked again on the next run.
    if ! $rebuild && current_is_usable; then
        say "warning: could not read the mirror's source index; using the prefix built before"
        echo "$(readlink -f "$current")" >&3
        exit 0
    fi
    die "could not read the mirror's source index"
fi
chosen=$(choose_sources)
key=$( { tool_fingerprint; echo "$chosen"; } | sha256sum | cut -c1-16)
final=$cache/prefix-$key

if [ -d "$final" ] && ! $rebuild; then
    say "up to date: $(echo "$chosen" | awk '{ printf "%s %s; ", $1, $2 }')"
else
    stage=$final.partial
    work=$cache/work.$$
    mkdir -p "$stage" "$work/src" "$work/build" "$work/logs"
    echo "$chosen" > "$work/sources"
    write_toolchain_file "$work/toolchain.cmake" "$stage"
    export PKG_CONFIG_LIBDIR="$stage/lib/pkgconfig:$host_sysroot/lib/pkgconfig"
    unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
    build_all
    finish_prefix
    rm -rf "$final"
    mv "$stage" "$final"
    rm -rf "$work"
    say "built $final"
fi

ln -sfn "$(basename "$final")" "$current"
touch "$cache/checked"
# Older prefixes are superseded by this one.
for old in "$cache"/prefix-*; do
    [ "$old" = "$final" ] || rm -rf "$old"
done
echo "$final" >&3
