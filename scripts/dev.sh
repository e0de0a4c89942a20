#!/usr/bin/env bash
# Set up a Debian 12 machine for Tazlon, build it, and then either open the
# reader on the bundled sample packet ("run") or run every test ("test").
#   scripts/dev.sh run | test | deps | build
#   scripts/dev.sh fuzz [SECONDS] [TARGET...]   libFuzzer targets, SECONDS each (60)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAZLON_BUILD_DIR:-$here/build}"

# Build and test needs, then the outside programs the tests use as referees.
packages=(
  g++ cmake make pkgconf git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev
  libfluidsynth-dev libespeak-ng-dev timgm6mb-soundfont fluidsynth fonts-dejavu-core console-setup-linux
  unzip zip 7zip mscompress sharutils uudeview jq python3 multimail tmux
  hunspell hunspell-en-us hunspell-pt-br poppler-utils
  wamerican wamerican-large wbrazilian wspanish wfrench
  xauth xvfb
  desktop-file-utils xdg-utils appstream shared-mime-info libglib2.0-bin libxml2-utils librsvg2-bin
)

# The fuzz targets build with clang and its libFuzzer runtime.
fuzz_packages=(clang libclang-rt-14-dev)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

deps() {
  install_missing "${packages[@]}"
}

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

build() {
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="${TAZLON_BUILD_TYPE:-RelWithDebInfo}"
  cmake --build "$build" -j"$(nproc)"
}

# Seeds for a target's corpus, from the fixtures where they fit.
fuzz_seed() {
  local name="$1" dir="$2"
  case "$name" in
    unzip)
      find "$here/tests/data/zip-vectors" "$here/tests/data/qwk-samples" -maxdepth 1 -type f \
        \( -iname '*.zip' -o -iname '*.qwk' \) -exec cp -t "$dir" {} + 2>/dev/null || true
      ;;
    qwk)
      # A QWK seed is CONTROL.DAT's length (4 bytes LE), CONTROL.DAT, MESSAGES.DAT.
      python3 - "$dir" "$here"/tests/data/qwk-samples/*.QWK <<'PY' || true
import os, struct, sys, zipfile
out = sys.argv[1]
for packet in sys.argv[2:]:
    try:
        with zipfile.ZipFile(packet) as z:
            names = {n.upper(): n for n in z.namelist()}
            control = z.read(names["CONTROL.DAT"])
            messages = z.read(names["MESSAGES.DAT"])
    except (KeyError, OSError, zipfile.BadZipFile):
        continue
    with open(os.path.join(out, os.path.basename(packet) + ".seed"), "wb") as f:
        f.write(struct.pack("<I", len(control)) + control + messages)
PY
      ;;
    profile)
      printf '[Tazlon]\nReplyCP=2\nSearchCase=1\n; note\n[Boards]\nDEMO=Demo BBS\nLastUp=12-01-26\n' \
        >"$dir/tazlon.ini"
      ;;
    szdd)
      find "$here/tests/data/lz" -maxdepth 1 -type f -name '*_' -exec cp -t "$dir" {} + 2>/dev/null || true
      ;;
    rep | talkline | layout)
      find "$here/resources/sample/src/messages" -maxdepth 1 -type f -name '*.msg' \
        -exec cp -t "$dir" {} + 2>/dev/null || true
      ;;
  esac
}

fuzz() {
  local seconds="${1:-60}"
  [ $# -gt 0 ] && shift
  local fbuild="${TAZLON_FUZZ_BUILD_DIR:-$here/build-fuzz}"
  deps
  install_missing "${fuzz_packages[@]}"
  CC=clang CXX=clang++ cmake -S "$here" -B "$fbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAZLON_FUZZ=ON -DTAZLON_BUILD_TESTS=OFF -DTAZLON_BUILD_BENCH=OFF
  local names=("$@")
  if [ ${#names[@]} -eq 0 ]; then
    for src in "$here"/fuzz/*_fuzz.cpp; do
      src="$(basename "$src")"
      names+=("${src%_fuzz.cpp}")
    done
  fi
  local targets=()
  for n in "${names[@]}"; do targets+=("fuzz_$n"); done
  cmake --build "$fbuild" -j"$(nproc)" --target "${targets[@]}"

  # Inputs that crash a target are kept in crashes/<target>/.
  local report=() failed=0
  for n in "${names[@]}"; do
    local corpus="$fbuild/fuzz-corpus/$n" seeds="$fbuild/fuzz-seeds/$n"
    local crashes="$fbuild/fuzz-crashes/$n" log="$fbuild/fuzz-logs/$n.log"
    mkdir -p "$corpus" "$seeds" "$crashes" "$(dirname "$log")"
    fuzz_seed "$n" "$seeds"
    echo "== fuzz_$n for ${seconds}s"
    local rc=0
    "$fbuild/fuzz/fuzz_$n" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" "$seeds" >"$log" 2>&1 || rc=$?
    local execs
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    local found
    found="$(find "$crashes" -type f | wc -l)"
    [ "$rc" -ne 0 ] && failed=1
    report+=("$(printf '%-16s %10s execs  exit %-3s %s crash input(s) in %s' "fuzz_$n" \
      "${execs:-?}" "$rc" "$found" "$crashes")")
  done
  printf '%s\n' "${report[@]}"
  echo "logs: $fbuild/fuzz-logs/"
  return "$failed"
}

case "${1:-}" in
  deps) deps ;;
  build) deps; build ;;
  run)
    deps; build
    # A private settings place beside the build, so trying the reader leaves
    # the user's own settings alone.
    export TAZLON_INI_DIR="${TAZLON_INI_DIR:-$build/try-settings}"
    export TAZLON_PROGRAM_DIR="${TAZLON_PROGRAM_DIR:-$build/src/shell/ui}"
    mkdir -p "$TAZLON_INI_DIR"
    exec "$build/src/shell/ui/tazlon" "$here/resources/sample/TAZLON.QWK"
    ;;
  test)
    deps; build
    cd "$build"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900
    ;;
  fuzz)
    shift
    fuzz "$@"
    ;;
  *) echo "usage: $0 run|test|deps|build|fuzz [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac
