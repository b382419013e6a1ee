#!/bin/sh
# The Debian packages the glyph classifier's training needs (the library
# and its tests do not): torch, PIL, numpy, scipy, RDKit and the font
# families the glyphs are rendered from.
set -e
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" python3-torch python3-pil python3-numpy python3-scipy python3-rdkit \
  fonts-dejavu-core fonts-dejavu-extra fonts-freefont-ttf fonts-liberation fonts-urw-base35 fonts-noto-core
