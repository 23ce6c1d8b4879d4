#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine lacks to build and test VeskMurl.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
  juce-modules-source
  libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
  libglu1-mesa-dev mesa-common-dev
  libflac-dev libvorbis-dev libogg-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libxtst-dev
  xvfb xauth x11-utils
  chromium
  libpng-dev
  libsodium-dev libglib2.0-dev
  libjack-jackd2-dev jackd2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's npm packages (pinned by web/package-lock.json).
if [ -f "$here/web/package-lock.json" ]; then
  stamp="$here/web/node_modules/.veskmurl-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$here/web/package-lock.json" "$stamp"; then
    echo "setup: installing the page's npm packages"
    (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$here/web/package-lock.json" "$stamp"
  fi
fi
