#!/usr/bin/env bash
# Installs the Debian packages the build, the host program and the tests need.
# Checks each with dpkg first, so a machine that has them all installs nothing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config zip unzip curl python3
  libluajit2-5.1-dev lua-cjson-dev lua-lpeg-dev lua-bitop-dev lua-socket-dev
  libbullet-dev libglm-dev libcurl4-openssl-dev libasio-dev libssl-dev libzip-dev
  nlohmann-json3-dev libprotobuf-dev protobuf-compiler libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev librecast-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
