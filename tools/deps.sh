#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root), or says which, and
# generates the decimal-comma locale the locale tests run under.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
      libbenchmark-dev linuxcnc-uspace python3-ezdxf qt6-base-dev
      libpolyclipping-dev pkg-config locales desktop-file-utils poppler-utils
      libxcb1-dev xvfb xauth xdotool openbox)
locale_name=de_DE.UTF-8
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
have_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }
[ ${#missing[@]} -eq 0 ] && have_locale && exit 0
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -ne 0 ]; then
    echo "missing packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  fi
  have_locale || echo "missing locale $locale_name; run as root: localedef -i de_DE -f UTF-8 $locale_name" >&2
  exit 1
fi
if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
have_locale || localedef -i de_DE -f UTF-8 "$locale_name"
