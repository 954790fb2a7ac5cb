#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Idempotent and quiet: only missing packages are installed. Run as root (or with sudo).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev zlib1g-dev libbz2-dev libsqlite3-dev
  libfreetype-dev libharfbuzz-dev libleptonica-dev libeigen3-dev
  zint zbar-tools
  libicu-dev
  libtesseract-dev tesseract-ocr-eng time
  tesseract-ocr-fra tesseract-ocr-deu tesseract-ocr-spa tesseract-ocr-ita tesseract-ocr-rus tesseract-ocr-ell
  tesseract-ocr-pol tesseract-ocr-ces tesseract-ocr-hun tesseract-ocr-slk tesseract-ocr-tur
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-noto-core
  fonts-liberation fonts-freefont-ttf fonts-urw-base35 fonts-texgyre fonts-crosextra-carlito
  fonts-crosextra-caladea fonts-linuxlibertine fonts-ebgaramond
  wamerican wfrench wngerman wdutch witalian wspanish wswedish wportuguese wnorwegian wdanish wpolish
  hunspell-tr hunspell-ru hunspell-hu hunspell-ro hunspell-cs hunspell-sk hunspell-el hunspell-id hunspell-sl hunspell-hr
  hunspell-ar hunspell-th hunspell-vi hunspell-es hunspell-it
  dict-gcide dictzip sdcv
)
# Font families of the generalisation benchmark (bench/generalisation_families.txt),
# beyond those above: humanist, geometric and grotesque sans, old-style,
# transitional and slab serifs, with light, condensed, bold and italic faces.
PACKAGES+=(
  fonts-open-sans fonts-lato fonts-inter fonts-adf-switzera fonts-karla fonts-quicksand fonts-vollkorn
  fonts-stix fonts-oldstandard fonts-courier-prime
  fonts-roboto-unhinted fonts-cabin fonts-adf-gillius fonts-go fonts-oxygen fonts-league-spartan fonts-manrope
  fonts-comfortaa fonts-yrsa-rasa fonts-cardo fonts-adf-accanthis fonts-sil-gentiumplus fonts-sil-charis
  fonts-adf-baskervald fonts-roboto-slab
)
# Further training-half families of the generalisation benchmark (the trainer
# draws them for the English sets; --further-faces 0 leaves them out).
PACKAGES+=(
  fonts-paratype fonts-cantarell fonts-cmu fonts-clear-sans fonts-fanwood fonts-tuffy fonts-adf-libris
  fonts-adf-romande fonts-adf-universalis fonts-sora fonts-junicode
)
# High-contrast held-out families of the language set (bench/didone_families.txt).
PACKAGES+=(fonts-gfs-didot fonts-arapey)
# The application side: GLib (main loop, queues, time zones), libxml2 (property
# lists), Unihan for the Chinese script tables, libcurl (HTTP requests),
# OpenSSL's libcrypto (AES-256).
PACKAGES+=(libglib2.0-dev libxml2-dev unicode-data python3 libcurl4-openssl-dev libssl-dev)
# The pen: libudev (USB and video nodes), TurboJPEG and libpng (camera frames).
PACKAGES+=(libudev-dev libturbojpeg0-dev libpng-dev)
# Page-layout drawing: Cairo (boxes) and Pango (text).
PACKAGES+=(libcairo2-dev libpango1.0-dev)
# Speech: espeak-ng (voices and synthesis) and pcaudiolib (audio output).
PACKAGES+=(libespeak-ng-dev espeak-ng-data libpcaudio-dev)
# User-dictionary import: libarchive (tar), libbz2 (bzip2); real dictionaries
# of the import tests: a StarDict package and a small dictd FreeDict package.
PACKAGES+=(libarchive-dev libbz2-dev stardict-czech dict-freedict-afr-eng)
# The small English-French dictionary of the demo and the translate test.
PACKAGES+=(dict-freedict-eng-fra)
# The user interface: GTK 3 and WebKitGTK 4.1; the window tests run under Xvfb,
# where WebKit draws through Mesa's software renderer (installed here explicitly,
# as packages come without their recommendations).
PACKAGES+=(libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth libgl1-mesa-dri)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
