#!/usr/bin/env bash
# Installs the Debian 12 packages Pavix Kiv builds, runs and tests with, when any is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev
  nlohmann-json3-dev libsimdjson-dev
  libpulse-dev libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  zsh xdg-utils xterm pkexec procps
  googletest libgtest-dev libgmock-dev libbenchmark-dev libmd4c-dev
  xvfb xauth xdotool x11-utils openbox xcompmgr fonts-lato fonts-roboto-unhinted fonts-dejavu-core fonts-ebgaramond git python3
  pulseaudio pulseaudio-utils espeak-ng sox
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
