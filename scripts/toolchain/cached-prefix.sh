# The cached-toolchain mechanism: builds a recipe's prefix once into the user's cache; sourced by the recipes beside it.
# shellcheck shell=bash
#
# A recipe (windows, web) sets, then calls cached_prefix_main "$@":
#   recipe_name     the prefix's first word (windows, web)
#   recipe_label    the versions its name shows (qt6.4.2-jpeg2.1.5)
#   recipe_sources  Debian source packages to fetch: an associative array, directory => name=version
#   recipe_files    files besides the recipe and this library whose contents belong in the key
#   recipe_key      a function printing the rest of the key: versions, compilers, options
#   recipe_build    a function installing into "$stage$prefix" from the sources in "$work/src"
#
# The prefix is ${XDG_CACHE_HOME:-$HOME/.cache}/rozdily/<name>-<label>-<hash of the key>. It is
# assembled in a staging directory .build-<hash>-* beside it and renamed into place only once
# complete (with its .complete stamp), so a failed or interrupted build never leaves a prefix that
# looks finished. The build holds the lock .lock-<hash>, so two checkouts asking for the same recipe
# build it once. Progress goes to stderr; stdout carries only the prefix.
set -euo pipefail
shopt -s inherit_errexit nullglob
toolchain_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

log() { echo "toolchain: $*" >&2; }
fail() {
  log "error: $*"
  exit 1
}

# The Debian source version of an installed package, the version a recipe builds from source.
host_source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || fail "the package $1 is not installed"
}

# One line naming a program exactly: what it says of its version, and the Debian package (with the
# package's version) that installed it, since a compiler's own version text may be only "12-posix".
tool_identity() { # program version-arguments...
  local program=$1 path owner
  shift
  path=$(command -v "$program") || fail "$program is not installed"
  path=$(readlink -f "$path")
  if owner=$(dpkg-query -S "$path" 2>/dev/null | head -n1); then
    owner=${owner%%: *}
    owner="$owner $(dpkg-query -W -f='${Version}' "$owner")"
  else
    owner="not from a package, sha256 $(sha256sum <"$path" | cut -c1-64)"
  fi
  printf '%s: %s (%s)\n' "$program" "$("$program" "$@" 2>&1 | head -n1)" "$owner"
}

# Writes into DIR the machine's apt sources as source-package entries, read from both of apt's
# formats under ${ROZDILY_APT_DIR:-/etc/apt}: the one-line sources.list and sources.list.d/*.list
# (deb and deb-src lines, options in brackets kept, comments and CD-ROMs left out) and the deb822
# sources.list.d/*.sources (their Types turned into deb-src).
apt_source_lists() { # dir
  local etc=${ROZDILY_APT_DIR:-/etc/apt} dir=$1 file entries=0
  mkdir -p "$dir"
  for file in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
    [[ -f "$file" ]] && cat "$file"
    echo
  done | awk '
    { sub(/#.*/, "") }
    $1 == "deb" || $1 == "deb-src" {
      $1 = "deb-src"
      uri = 2
      if ($2 ~ /^\[/) {
        while (uri < NF && $uri !~ /\]$/) uri++
        uri++
      }
      if ($uri !~ /^cdrom:/ && !seen[$0]++) print
    }' >"$dir/one-line.list"
  entries=$(wc -l <"$dir/one-line.list")
  for file in "$etc"/sources.list.d/*.sources; do
    sed -E 's/^[Tt]ypes:.*/Types: deb-src/' "$file" >"$dir/$(basename "$file")"
    entries=$((entries + $(grep -c '^Types: deb-src' "$dir/$(basename "$file")" || true)))
  done
  ((entries > 0)) || fail "apt lists no archive in $etc/sources.list, $etc/sources.list.d/*.list or" \
    "$etc/sources.list.d/*.sources: the toolchain fetches Debian's source packages from the archive apt uses"
}

# A process's command line, its arguments separated by spaces.
command_line() { # pid
  tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | sed 's/ $//' || true
}

# Takes the lock on descriptor 9, first saying whose build it waits for, then writing into the lock
# who holds it now.
take_lock() { # lock-file
  local lock=$1 owner
  exec 9>>"$lock"
  if ! flock -n 9; then
    owner=$(cat "$lock" 2>/dev/null || true)
    log "waiting for another build of this toolchain: ${owner:-one that has only just begun}"
    flock 9
    log "the other build has ended; going on"
  fi
  printf 'pid %s (%s), started by pid %s (%s) in %s at %s\n' \
    "$$" "$(command_line $$)" "$PPID" "$(command_line $PPID)" \
    "$PWD" "$(date -u '+%Y-%m-%d %H:%M:%S UTC')" >"$lock"
}

# Removes the staging directories that builds of this recipe left when they were killed; only a
# holder of the recipe's lock may call it, as a live build of the recipe would hold the lock.
remove_stale_staging() { # cache hash
  local stale
  for stale in "$1/.build-$2-"*; do
    log "removing $stale, left by a build that did not finish"
    rm -rf "$stale"
  done
}

# The recipe's key: the contents of its files, then what the recipe prints.
cached_prefix_key() {
  local file
  for file in "${BASH_SOURCE[0]}" "$0" "${recipe_files[@]}"; do
    printf 'file %s %s\n' "$(realpath --relative-to="$toolchain_root" "$file")" "$(sha256sum <"$file" | cut -c1-64)"
  done
  recipe_key | sed "s|$toolchain_root|@root@|g"
}

# Fetches the recipe's Debian source packages with a private apt state (the system's lists stay
# untouched) and unpacks each, with Debian's patches, into its directory of "$work/src".
fetch_sources() {
  local state=$work/apt dir
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$work/src"
  apt_source_lists "$state/sources"
  local apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$state/sources"
    -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" -o APT::Sandbox::User=root)
  # An archive without source indexes (a third-party one) fails its part of the update only.
  "${apt[@]}" update >&2 || log "warning: some archives gave no source index (above); going on with the others"
  (cd "$work/src" && "${apt[@]}" source --download-only "${recipe_sources[@]}" >&2) ||
    fail "apt found no source package for ${recipe_sources[*]} in the archives apt lists"
  for dir in "${!recipe_sources[@]}"; do
    local name=${recipe_sources[$dir]%%=*} version=${recipe_sources[$dir]#*=}
    (cd "$work/src" && dpkg-source --no-check -x "${name}_${version#*:}.dsc" "$dir" >&2)
  done
}

# Configures, builds and installs one CMake project of "$work/src" into the staged prefix.
cmake_stage() { # source-directory options...
  local dir=$1
  shift
  log "$dir"
  cmake -S "$work/src/$dir" -B "$work/build-$dir" "$@" -DCMAKE_INSTALL_PREFIX="$prefix" >&2
  cmake --build "$work/build-$dir" -j "$jobs" >&2
  DESTDIR=$stage cmake --install "$work/build-$dir" >&2
}

cached_prefix_main() {
  local key hash cache started
  key=$(cached_prefix_key)
  if [[ "${1:-}" == --key ]]; then
    printf '%s\n' "$key"
    return
  fi
  hash=$(printf '%s\n' "$key" | sha256sum | cut -c1-12)
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/rozdily
  prefix=$cache/$recipe_name-$recipe_label-$hash
  if [[ ! -f "$prefix/.complete" ]]; then
    mkdir -p "$cache"
    take_lock "$cache/.lock-$hash"
  fi
  if [[ -f "$prefix/.complete" ]]; then
    echo "$prefix"
    return
  fi
  remove_stale_staging "$cache" "$hash"
  work=$(mktemp -d "$cache/.build-$hash-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  stage=$work/stage
  jobs=${ROZDILY_JOBS:-$(nproc)}
  started=$SECONDS
  log "building $prefix in $work"
  ((${#recipe_sources[@]} == 0)) || fetch_sources
  # Paths of this temporary tree must not end up in the objects.
  export CFLAGS="-ffile-prefix-map=$work=/rozdily-toolchain"
  export CXXFLAGS="$CFLAGS"
  recipe_build
  {
    printf '%s\n' "$key"
    echo "built in $((SECONDS - started)) s with $jobs jobs"
  } >"$stage$prefix/.complete"
  rm -rf "$prefix"
  mv "$stage$prefix" "$prefix"
  log "done in $((SECONDS - started)) s"
  echo "$prefix"
}
