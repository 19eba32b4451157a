#!/usr/bin/env bash
# The one entry point: ./build.sh deps|build|test|demo|bench|fuzz [--asan] [args]
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

# Debian packages the build, the tests and the demo need. Installed without their
# recommended ones, so what a test runs is named here: xvfb-run needs xauth, the
# printing tests look for leftover renderers with pgrep (procps), and libzip's CMake
# package refuses to load without its command-line tools (zipcmp, zipmerge, ziptool).
PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libsqlite3-dev sqlite3 qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libzip-dev
  zipcmp zipmerge ziptool libpugixml-dev libxml2-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libgmime-3.0-dev libcups2-dev libpq-dev postgresql
  zlib1g-dev libdw-dev xvfb xauth procps python3 python3-olefile python3-docx
  libreoffice-writer-nogui cups poppler-utils
  fonts-wqy-zenhei fonts-noto-color-emoji)
# The last two are fonts for names in any script, in the windows, the Word view and
# printed letters: Chinese, and emoji outside the BMP (DejaVu, which the packages
# above bring, covers Latin, Greek, Cyrillic and Hebrew).
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
BENCH_PACKAGES=(nodejs npm)

usage() {
  cat <<USAGE
usage: ./build.sh COMMAND [--asan]
  deps    install the missing Debian packages (as root), or print the apt-get line
  build   configure and build into build/ (build-asan/ with --asan)
  test    deps, build, then run every test with ctest
  demo    deps, build, then run the sample job on the embedded database
  bench   deps, build, then run the benchmarks (bench word|fields|view|fill|merge|mail [--records N] for one)
  screens deps, build, then save screenshots of the library's windows under Xvfb in build/screens
          (index.html shows them all) and refresh docs/pictures from them
  format  apply .clang-format to every source file (--check: only report differences)
  fuzz    build the libFuzzer targets with clang and run each for a bounded time
          (--build-only: build them and stop, as CI does)
USAGE
}

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "== installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing packages; run as root:"
    echo "  apt-get install -y ${missing[*]}"
    exit 1
  fi
}

ASAN=OFF
ARGS=()
for a in "$@"; do
  case "$a" in
    --asan) ASAN=ON ;;
    *) ARGS+=("$a") ;;
  esac
done
set -- "${ARGS[@]+"${ARGS[@]}"}"
CMD=${1:-}
[ $# -gt 0 ] && shift

BUILD=build
[ "$ASAN" = ON ] && BUILD=build-asan
WERROR=OFF
[ -n "${CI:-}" ] && WERROR=ON
JOBS=$(nproc)

configure_and_build() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQDX_WERROR=$WERROR -DQDX_SANITIZE=$ASAN >/dev/null
  cmake --build "$BUILD" -j "$JOBS"
}

case "$CMD" in
  deps)
    install_packages "${PACKAGES[@]}"
    ;;
  build)
    install_packages "${PACKAGES[@]}"
    configure_and_build
    ;;
  test)
    install_packages "${PACKAGES[@]}"
    configure_and_build
    # Leak detection on (the tests' environment names the suppressions file).
    if [ "$ASAN" = ON ]; then export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}; fi
    ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 600 "$@"
    ;;
  demo)
    install_packages "${PACKAGES[@]}"
    configure_and_build
    exec "$ROOT/host/demo.sh" "$ROOT/$BUILD" "$@"
    ;;
  bench)
    install_packages "${PACKAGES[@]}"
    # A machine may carry its own Node.js with npm; Debian's npm would conflict with it.
    command -v npm >/dev/null && command -v node >/dev/null || install_packages "${BENCH_PACKAGES[@]}"
    configure_and_build
    exec "$ROOT/bench/run.sh" "$ROOT/$BUILD" "$@"
    ;;
  screens)
    install_packages "${PACKAGES[@]}"
    configure_and_build
    rm -rf "$BUILD/screens"
    # The web dialog's browser runs without GPU; Chromium's sandbox cannot run as root.
    sandbox=()
    [ "$(id -u)" -eq 0 ] && sandbox=(QTWEBENGINE_DISABLE_SANDBOX=1)
    status=0
    xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb \
      QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu "${sandbox[@]}" \
      "$BUILD/bin/qdx_ui_screens" "$BUILD/screens" || status=$?
    # The windows qdxhost opens, the page of every picture, and docs/pictures; made
    # even when a picture above failed, which the exit status still reports.
    xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb \
      QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu "${sandbox[@]}" \
      "$ROOT/host/screens.sh" "$ROOT/$BUILD" "$ROOT/$BUILD/screens" "$ROOT/docs/pictures"
    exit "$status"
    ;;
  format)
    # The tree's one code style (.clang-format); --check only reports what differs.
    install_packages clang-format git
    if [ "${1:-}" = --check ]; then
      git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
    else
      git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
    fi
    ;;
  fuzz)
    install_packages "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQDX_FUZZ=ON -DQDX_BENCH=OFF >/dev/null
    # Only the fuzz programs: clang leaves the sanitizer runtime to executables, so the
    # server modules (linked with --no-undefined) are not part of this build.
    targets=()
    for f in tests/fuzz/*_fuzz.cpp; do n=${f##*/}; targets+=("fuzz_${n%_fuzz.cpp}"); done
    cmake --build build-fuzz -j "$JOBS" --target "${targets[@]}"
    [ "${1:-}" = --build-only ] && exit 0
    exec "$ROOT/tests/fuzz/run.sh" "$ROOT/build-fuzz" "$@"
    ;;
  *)
    usage
    exit 2
    ;;
esac
