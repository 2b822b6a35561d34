"""Renders every sample chart to PNG with rsvg-convert: each must render
without a complaint and give a picture of the chart's size. The PNGs stay in
the output directory for a person to look at.

usage: render_test.py WRITE_SAMPLES OUTPUT_DIRECTORY"""

import os
import shutil
import struct
import subprocess
import sys

SKIP = 77


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    write_samples, out = sys.argv[1], sys.argv[2]
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        print("rsvg-convert is not installed (Debian librsvg2-bin): skipped")
        return SKIP
    os.makedirs(out, exist_ok=True)
    subprocess.run([write_samples, out], check=True)
    charts = sorted(name for name in os.listdir(out) if name.endswith(".svg"))
    if not charts:
        print("no sample charts were written")
        return 1
    failures = []
    for name in charts:
        svg = os.path.join(out, name)
        png = svg[:-4] + ".png"
        result = subprocess.run([rsvg, "--format=png", "--output", png, svg], capture_output=True, text=True)
        if result.returncode != 0 or result.stderr.strip():
            failures.append(f"{name}: rsvg-convert exit {result.returncode}: {result.stderr.strip()}")
            continue
        size = png_size(png)
        if size != (1200, 850):
            failures.append(f"{name}: rendered as {size}, expected (1200, 850)")
        print(f"rendered {png}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
