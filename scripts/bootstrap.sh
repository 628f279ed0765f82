#!/usr/bin/env bash
# Installs everything pylon needs to build, run and test.
#   Debian 12: apt-get (as root, or through sudo when it is there)
#   macOS:     brew install cmake ninja qt qcoro nlohmann-json utf8proc libarchive \
#                           googletest google-benchmark tmux
#              (the icon font: download materialdesignicons-webfont.ttf and the release's
#               css/materialdesignicons.css, which names the icons, and pass
#               -DPYLON_ICON_FONT=/path/to/the.ttf -DPYLON_ICON_CSS=/path/to/the.css to CMake)
# Packages that are already installed are left alone, so a second run costs a few seconds.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 qcoro-qt6-dev
  nlohmann-json3-dev libutf8proc-dev libarchive-dev libxcb1-dev
  # release signatures (Ed25519 through OpenSSL 3, which Qt uses already)
  libssl-dev
  # fonts: the icon font is embedded at build time, the others draw terminal text
  fonts-materialdesignicons-webfont fonts-dejavu-core fonts-noto-color-emoji
  # wide (CJK) characters in the terminal: the "Noto Sans Mono CJK" fallback families
  fonts-noto-cjk
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # real peers used by the tests: shells, tmux, ssh, zip, certificates, an X server
  bash zsh fish tmux openssh-client openssh-server zip unzip openssl xvfb xauth xdotool procps python3
  # the desktop tests: a window manager, a private D-Bus session, the desktop entry validators
  openbox dbus-daemon desktop-file-utils appstream dpkg-dev fakeroot file
  # the terminal engine's fuzzers (clang with its libFuzzer and sanitizer runtimes) and the
  # comparison benchmark against libvterm
  clang libclang-rt-14-dev libvterm-dev
)

case "$(uname -s)" in
  Darwin)
    brew install cmake ninja qt qcoro nlohmann-json utf8proc libarchive googletest google-benchmark tmux
    exit 0 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
