#!/usr/bin/env bash
# Shared set-up for ./run and ./test: installs the Debian packages the player
# needs (only those missing), then configures and builds it in ./build.
# `tools/setup.sh --packages` only installs.
set -euo pipefail
source "$(dirname "$0")/ccache-env.sh"

PACKAGES=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-translations-l10n
  libsdl2-dev libmpg123-dev libsndfile1-dev libtag1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 xvfb xauth xdotool x11-utils imagemagick
  qt6-wayland weston
  clang-format clang-tidy
  dbus libdbus-1-dev playerctl desktop-file-utils shared-mime-info
  libpulse-dev pulseaudio pulseaudio-utils mpg123 lame sox
  clang-14 libclang-rt-14-dev
  at-spi2-core python3-pyatspi dbus openbox
  fuse3 libfuse3-dev
  libxcb-shape0-dev
  dpkg-dev fakeroot lintian appstream man-db file
  audacious
)

say() { printf '\033[1m==> %s\033[0m\n' "$*"; }

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  say "Installing missing Debian packages: ${missing[*]}"
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
  # apt-get waits for a held dpkg lock instead of failing at once.
  APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${APT[@]}" update
  "${APT[@]}" install -y --no-install-recommends "${missing[@]}"
else
  say "All required Debian packages are installed"
fi
if [ "${1:-}" = --packages ]; then exit 0; fi

BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
say "Configuring ($BUILD_TYPE) in $BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DVV_TESTS=ON -DVV_BENCHMARKS=ON >/dev/null
say "Building"
cmake --build "$BUILD_DIR" -j"$(nproc)"
