#!/usr/bin/env bash
# Installs what building, running and testing need: Debian packages (only the
# missing ones, so a prepared machine pays nothing) and the page's npm packages
# from the committed lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  libsqlite3-dev sqlite3 time libargon2-dev libssl-dev nlohmann-json3-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev
  clang-tidy-16 clang-format-16
  libgtk-4-dev libwebkitgtk-6.0-dev libsoup-3.0-dev libpoppler-glib-dev
  libvips-dev libvips-tools libarchive-dev zip
  appstream desktop-file-utils lintian file
  nodejs npm
  xvfb xauth chromium imagemagick poppler-utils fonts-noto-cjk fonts-wqy-microhei fonts-noto-color-emoji dbus-daemon
  python3 python3-argon2 python3-cryptography
  jq x11-utils procps util-linux coreutils dbus-bin
)
missing=()
for p in "${packages[@]}"; do
  # A package waiting for a trigger (another install running its triggers) is there already.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -Eq "install ok (installed|triggers-pending|triggers-awaited)" ||
    missing+=("$p")
done
# node and npm may come from outside Debian's packages; only ask apt when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  # Another install on the machine holds dpkg's lock for a while; wait for it.
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi

if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi
