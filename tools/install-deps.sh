#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  clang-16 libclang-rt-16-dev clang-format clang-tidy-16 python3
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsimdjson-dev libicu-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev libbrotli-dev libgmime-3.0-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgdk-pixbuf-2.0-dev
  webkit2gtk-driver xvfb xauth x11-utils x11-apps
  dbus-daemon librsvg2-bin desktop-file-utils appstream dpkg-dev lintian
  bubblewrap xdg-dbus-proxy sqlite3 openssl ca-certificates util-linux mount
  libcairo2-dev libfreetype-dev poppler-utils qpdf liblz4-dev libabsl-dev libxml2-dev libxml2-utils
  libical-dev python3-icalendar python3-recurring-ical-events
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The user interface is built with Node; Debian's own Node is too old for its build tools, so a
# machine without a recent Node gets a clear message instead of a half-working build.
if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a==20&&b>=19)?0:1)'; then
  echo "Node.js 20.19 or newer is needed to build the user interface (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi

# npm packages, installed again only when a lock file changed since the last install.
root=$(cd "$(dirname "$0")/.." && pwd)
for folder in ui tests/e2e tests/connectors/smtp_server; do
  [ -f "$root/$folder/package-lock.json" ] || continue
  stamp="$root/$folder/node_modules/.installed-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/$folder/package-lock.json" "$stamp"; then
    (cd "$root/$folder" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$root/$folder/package-lock.json" "$stamp"
  fi
done
