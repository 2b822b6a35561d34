#!/usr/bin/python3
"""Regenerates examples/design/ (the worked design-mode example: results,
stage as Touchstone, chart and report), or with --check compares a fresh run
byte for byte with the files there. The run happens in a scratch directory
holding examples/bjt-hybrid-pi.s2p, so the command shown in the report reads
as a user at the source tree's root types it.

usage: make_design_examples.py RFSTAGE SOURCE_DIR [--check]"""

import os
import shutil
import subprocess
import sys
import tempfile

OUTPUTS = {"points.csv": "-o", "stage.s2p": "--s2p", "chart.svg": "--chart", "report.html": "--report"}
DESIGN = ["--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2"]


def main():
    rfstage, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    check = sys.argv[3:] == ["--check"]
    target = os.path.join(source, "examples", "design")
    with tempfile.TemporaryDirectory() as scratch:
        os.makedirs(os.path.join(scratch, "examples", "design"))
        shutil.copy(os.path.join(source, "examples", "bjt-hybrid-pi.s2p"), os.path.join(scratch, "examples"))
        args = ["design", "examples/bjt-hybrid-pi.s2p"] + DESIGN
        for name, option in OUTPUTS.items():
            args += [option, "examples/design/" + name]
        subprocess.run([rfstage] + args, cwd=scratch, check=True)
        stale = []
        for name in OUTPUTS:
            made = os.path.join(scratch, "examples", "design", name)
            kept = os.path.join(target, name)
            if check:
                with open(made, "rb") as a:
                    fresh = a.read()
                try:
                    with open(kept, "rb") as b:
                        current = b.read()
                except FileNotFoundError:
                    current = None
                if fresh != current:
                    stale.append(name)
            else:
                shutil.copy(made, kept)
                print("wrote", kept)
    if stale:
        print("examples/design/ is not current (%s): run `make examples`" % ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
