#!/usr/bin/env bash
# Installs with apt everything that building and testing both programs needs
# on Debian 12. Quick when everything is present already.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    # The sanitizer build and the fuzz targets (libFuzzer).
    clang libclang-rt-14-dev
    libmagick++-6.q16hdri-dev imagemagick-6.q16hdri
    # mosr's PNG writer (zlib), its PNG tile reader (libpng) and their tests (libpng, Little CMS
    # for colour profiles); the image library needs them all anyway.
    zlib1g-dev libpng-dev pngcheck liblcms2-dev
    # The tile checks read gzip (zlib) and bzip2 tiles as the image library does.
    libbz2-dev
    libwxgtk3.2-dev libexpat1-dev
    qt6-base-dev qt6-image-formats-plugins libxkbcommon-dev
    libgtest-dev
    xvfb xauth x11-apps fonts-dejavu-core
    # The README's screenshot of the main window (scripts/screenshot.sh).
    openbox xdotool
    time
    # Peers of the benchmark in bench/, which its smoke test runs too.
    python3 libvips-tools imagemagick
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "All build and test dependencies are installed."
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" != 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
