#!/usr/bin/env bash
# Installs the newest sdist in dist/ into a fresh virtual environment with Debian's Unifont
# files hidden (empty directories mounted over them in a private mount namespace), so the build
# can only use the copy the sdist carries; then imports the module and renders with it.
# Usage: packaging/test-sdist.sh PYTHON
set -euo pipefail
cd "$(dirname "$0")/.."
python=$1
sdist=$(ls -t dist/quarnel-*.tar.gz | head -n 1)
venv=build/sdist-venv
rm -rf "$venv"
"$python" -m venv "$venv"
if [ "$(id -u)" = 0 ]; then unshare_flags=(-m); else unshare_flags=(-r -m); fi
unshare "${unshare_flags[@]}" bash -euo pipefail -c '
  for dir in /usr/share/unifont /usr/share/fonts/opentype/unifont; do
    if [ -d "$dir" ]; then mount -t tmpfs none "$dir"; fi
  done
  if [ -e /usr/share/unifont/unifont.hex ]; then echo "Unifont is still visible" >&2; exit 1; fi
  "$1/bin/python" -m pip install -q --disable-pip-version-check "$2"
' hide-unifont "$venv" "$sdist"
"$venv/bin/python" packaging/smoke.py
echo "sdist OK: $sdist builds without the Unifont packages"
