#!/usr/bin/env bash
# Builds the libraries of the Windows build (x86_64) as static archives from
# Debian's own sources, with Debian's MinGW-w64 cross compilers, into a prefix
# outside the clone named after their versions; a library already built there
# is skipped. Installs the compilers, MinGW zlib and wine from Debian first.
# The machine's apt sources stay as they are: the source packages come through
# a sources list of this script's own. Prints the prefix on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${VEXA_WINDOWS_CACHE:-$HOME/.cache/vexa-windows}
jobs=${VEXA_WINDOWS_JOBS:-2}
host=x86_64-w64-mingw32
toolchain=$here/cmake/mingw-w64-x86_64.cmake

packages=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  cmake ninja-build meson pkg-config dpkg-dev python3
  # curl's build scripts, remade once Debian's TLS flavours are taken out.
  autoconf automake libtool
  # What RE2's generated tables are made from.
  perl unicode-data python3-six
  # The list of public suffixes, built into libpsl: Windows has none.
  publicsuffix
)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  run_as_root=()
  [ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
  "${run_as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >&2
fi

# The source side of the machine's own Debian sources, in a list of our own.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial"
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Created-By: Packages' |
  awk '$2 ~ /^bookworm(-updates|-security)?$/ && $3 == "main" {
         print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " $1 " " $2 " main" }' |
  sort -u >"$apt_dir/sources.list.new"
if [ ! -s "$apt_dir/sources.list.new" ]; then
  echo "windows-deps: the machine has no Debian bookworm source" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o Dir::Etc::sourceparts=- -o "Dir::State::Lists=$apt_dir/lists"
  -o APT::Get::List-Cleanup=0 -o APT::Sandbox::User=root)
# The lists are fetched once a day at most.
if ! cmp -s "$apt_dir/sources.list.new" "$apt_dir/sources.list" ||
   [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime -1)" ]; then
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
  apt-get "${apt_options[@]}" update -qq >&2
else
  rm "$apt_dir/sources.list.new"
fi

# Fetches into the cache, once, the newest version of a source package that
# a mirror serves, and prints that version. A mirror may list a version whose
# files it lacks while another serves them, so each is asked on its own.
fetch_source() {
  # sort -V orders Debian's versions of one upstream release well enough:
  # a security update after the release it patches.
  for version in $(apt-cache "${apt_options[@]}" showsrc --only-source "$1" |
                   awk '/^Version:/ {print $2}' | sort -u -r -V); do
    local folder=$cache/sources/$1_$version
    if [ -e "$folder/fetched" ]; then
      echo "$version"
      return
    fi
    local line
    while read -r line; do
      echo "$line" >"$apt_dir/one.list"
      rm -rf "$folder"
      mkdir -p "$folder"
      if (cd "$folder" && apt-get "${apt_options[@]}" -o "Dir::Etc::sourcelist=$apt_dir/one.list" \
            source -qq --download-only --only-source "$1=$version" >/dev/null 2>&1); then
        touch "$folder/fetched"
        echo "$version"
        return
      fi
    done <"$apt_dir/sources.list"
    rm -rf "$folder"
  done
  echo "windows-deps: no mirror serves the source of $1" >&2
  exit 1
}

sources=(brotli libzstd re2 libpsl curl icu googletest)
declare -A version
for source in "${sources[@]}"; do
  version[$source]=$(fetch_source "$source")
done
versions=$(for source in "${sources[@]}"; do echo "$source ${version[$source]}"; done
           echo "publicsuffix $(dpkg-query -W -f='${Version}' publicsuffix)"
           echo "mingw $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
           # Raised when the way a library is built changes.
           echo "recipe 1")
prefix=$cache/$(echo "$versions" | sha256sum | cut -c1-16)
mkdir -p "$prefix/stamps" "$cache/work"
echo "$versions" >"$prefix/versions.txt"

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig
export PKG_CONFIG_PATH=
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib

# Unpacks the named source package, with Debian's patches, into a fresh
# folder and enters it.
enter_source() {
  local work=$cache/work/$1
  rm -rf "$work"
  mkdir -p "$work"
  dpkg-source -x "$cache/sources/$1_${version[$1]}"/*.dsc "$work/tree" >/dev/null
  cd "$work/tree"
}

cmake_build() {
  cmake -S "${source_dir:-.}" -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVEXA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build build -j "$jobs"
  cmake --install build
}

build_brotli() {
  cmake_build -DBROTLI_DISABLE_TESTS=ON
  # Its static archives carry a suffix that nothing else looks for.
  for part in common dec enc; do
    mv "$prefix/lib/libbrotli$part-static.a" "$prefix/lib/libbrotli$part.a"
    rm -f "$prefix/lib/libbrotli$part.dll.a" "$prefix/bin/libbrotli$part.dll"
  done
}

build_libzstd() {
  source_dir=build/cmake cmake_build -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
}

build_re2() {
  # Debian's source lacks the generated tables; a patch of Debian's makes
  # them from the Unicode data that Debian ships.
  perl re2/make_perl_groups.pl >re2/perl_groups.cc
  python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc
  python3 re2/make_unicode_groups.py >re2/unicode_groups.cc
  cmake_build -DRE2_BUILD_TESTING=OFF
  write_re2_pc
}

# Debian's build of RE2 installs no pkg-config file, which the project asks
# for.
write_re2_pc() {
  cat >"$prefix/lib/pkgconfig/re2.pc" <<EOF
prefix=$prefix
Name: re2
Description: regular expressions
Version: ${version[re2]}
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lre2
EOF
}

build_libpsl() {
  cat >cross.ini <<EOF
[binaries]
c = '$CC'
ar = '$AR'
strip = '$host-strip'
pkgconfig = 'pkg-config'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  meson setup build --cross-file cross.ini --prefix "$prefix" --libdir lib \
    --default-library static --buildtype release -Druntime=no -Dbuiltin=true \
    -Dpsl_file=/usr/share/publicsuffix/public_suffix_list.dat \
    -Ddocs=false -Dc_args=-D_POSIX_THREAD_SAFE_FUNCTIONS
  meson compile -C build -j "$jobs"
  meson install -C build
}

build_curl() {
  # Debian builds its libcurl against GnuTLS and NSS; Windows' own TLS
  # (Schannel) is wanted here, so those two patches go.
  patch -R -p1 -s <debian/patches/99_nss.patch
  patch -R -p1 -s <debian/patches/90_gnutls.patch
  autoreconf -fi
  ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
    --with-schannel --with-zlib=/usr/$host --with-brotli="$prefix" \
    --with-zstd="$prefix" --with-libpsl --without-libidn2 --without-nghttp2 \
    --without-librtmp --without-libssh2 --without-libgsasl --disable-ldap \
    --disable-manual LIBS=-lbrotlicommon LDFLAGS=-L"$prefix/lib" CPPFLAGS=-DPSL_STATIC
  make -j "$jobs" -C lib
  make -C lib install
  make -C include install
  make install-pkgconfigDATA install-binSCRIPTS
}

build_icu() {
  cd source
  # Its tools, which make the data, run on this machine.
  mkdir native
  (cd native && CC=gcc CXX=g++ AR=ar RANLIB=ranlib ../configure --disable-tests --disable-samples --disable-extras &&
     make -j "$jobs")
  mkdir cross
  cd cross
  ../configure --host=$host --prefix="$prefix" --with-cross-build="$PWD/../native" \
    --enable-static --disable-shared --with-data-packaging=static \
    --disable-tests --disable-samples --disable-extras --disable-layoutex --disable-tools \
    CPPFLAGS=-DU_STATIC_IMPLEMENTATION
  make -j "$jobs"
  make install
  name_icu_libraries
}

# A static ICU names its libraries libsicu*.a, which CMake looks for under
# MSVC only, and installs an empty stub of its data beside them: the data
# goes in under the names CMake looks for.
name_icu_libraries() {
  for part in uc in io; do
    cp "$prefix/lib/libsicu$part.a" "$prefix/lib/libicu$part.a"
  done
  cp "$(find . -name '*sicudt.a' -size +1M | head -n 1)" "$prefix/lib/libicudt.a"
}

build_googletest() {
  cmake_build -Dgtest_disable_pthreads=OFF
}

for source in "${sources[@]}"; do
  stamp=$prefix/stamps/$source
  [ -e "$stamp" ] && continue
  echo "== windows-deps: $source ${version[$source]}" >&2
  start=$SECONDS
  log=$cache/work/$source.log
  # Outside a condition, so that the first failing step ends the build.
  set +e
  (
    set -e
    enter_source "$source"
    "build_$source"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "windows-deps: $source failed; its whole log is $log" >&2
    exit 1
  fi
  rm -rf "${cache:?}/work/$source" "$log"
  echo "$((SECONDS - start)) s" >"$stamp"
done
echo "$prefix"
