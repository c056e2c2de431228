#!/bin/sh
# Regenerates every rendered image of the product from the SVG sources in this
# folder. The rendered files are committed; neither the build nor the tests run
# this script. Run it by hand after changing a source, then look at the results
# and commit them together with the source:
#
#   sh artwork/render.sh            (from anywhere; paths are taken from the script)
#
# Sources and what they become:
#   artwork/logo.svg        -> host/icons/icon.ico      (first image 32 x 32, 32-bit
#                                                        RGBA: the build takes the
#                                                        window icon from it; then
#                                                        16, 48, 64, 128 and 256)
#                              host/icons/32x32.png, 128x128.png,
#                              128x128@2x.png (256 x 256), icon.icns
#                              src/assets/logo.png      (1254 x 1254)
#   artwork/flags/CODE.svg  -> src/assets/flags/CODE.webp, 80 px wide, for
#                              fr en es de pt zh hi ar ru id ja it tr ko
#                              src/assets/flags/CODE.svg, copied as is, for nl pl vi
#
# Tools (Debian packages): rsvg-convert (librsvg2-bin), cwebp (webp),
# icotool (icoutils), png2icns (icnsutils).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
icons="$root/host/icons"
assets="$root/src/assets"

for tool in rsvg-convert cwebp icotool png2icns; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "render.sh: $tool is missing (apt-get install librsvg2-bin webp icoutils icnsutils)" >&2
        exit 1
    }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$icons" "$assets/flags"

# --- the mark ---------------------------------------------------------------
for size in 16 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" -o "$work/logo-$size.png" "$here/logo.svg"
done

cp "$work/logo-32.png" "$icons/32x32.png"
cp "$work/logo-128.png" "$icons/128x128.png"
cp "$work/logo-256.png" "$icons/128x128@2x.png"

# The order of the arguments is the order of the images in the file: 32 x 32
# must come first. Small sizes are stored as 32-bit bitmaps, 256 as PNG (a
# 256 x 256 bitmap would be 256 KiB on its own).
icotool -c -b 32 -o "$work/icon.ico" \
    "$work/logo-32.png" "$work/logo-16.png" "$work/logo-48.png" \
    "$work/logo-64.png" "$work/logo-128.png" -r "$work/logo-256.png"
mv "$work/icon.ico" "$icons/icon.ico"

png2icns "$work/icon.icns" "$work/logo-16.png" "$work/logo-32.png" \
    "$work/logo-48.png" "$work/logo-128.png" "$work/logo-256.png" \
    "$work/logo-512.png" >/dev/null
mv "$work/icon.icns" "$icons/icon.icns"

rsvg-convert -w 1254 -h 1254 -o "$work/logo.png" "$here/logo.svg"
mv "$work/logo.png" "$assets/logo.png"

# --- flags ------------------------------------------------------------------
# code:height at 80 px wide, from each flag's own proportions
# (3:2 -> 53, United Kingdom 2:1 -> 40, Germany 5:3 -> 48).
for entry in fr:53 en:40 es:53 de:48 pt:53 zh:53 hi:53 ar:53 ru:53 \
             id:53 ja:53 it:53 tr:53 ko:53; do
    code=${entry%%:*}
    height=${entry#*:}
    rsvg-convert -w 80 -h "$height" -o "$work/$code.png" "$here/flags/$code.svg"
    cwebp -quiet -lossless -z 9 -metadata none "$work/$code.png" -o "$work/$code.webp"
    mv "$work/$code.webp" "$assets/flags/$code.webp"
done

for code in nl pl vi; do
    cp "$here/flags/$code.svg" "$assets/flags/$code.svg"
done

echo "render.sh: done"
