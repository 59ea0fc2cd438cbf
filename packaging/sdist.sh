#!/usr/bin/env bash
# Builds the source distribution into dist/. It carries a copy of GNU Unifont's two files, so
# that `pip install quarnel-*.tar.gz` builds the faces on any Linux without the font packages.
# Usage: packaging/sdist.sh PYTHON   (a Python with the `build` package)
set -euo pipefail
cd "$(dirname "$0")/.."
python=$1
hex=${QUARNEL_UNIFONT_HEX:-/usr/share/unifont/unifont.hex}
upper=${QUARNEL_UNIFONT_UPPER:-/usr/share/fonts/opentype/unifont/unifont_upper.otf}
stage=build/sdist-stage
rm -rf "$stage"
mkdir -p "$stage/fonts/unifont" dist
# The files of the checkout as they are now (tracked and new, not ignored), not the build tree.
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$stage"
cp "$hex" "$upper" "$stage/fonts/unifont/"
"$python" -m build --sdist --no-isolation --outdir "$PWD/dist" "$stage"
