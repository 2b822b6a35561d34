#!/usr/bin/python3
"""Regenerates examples/design/ (the worked design-mode example: results,
stage as Touchstone, chart and report) and examples/verify/ (the worked
verification: its table, JSON and chart), or with --check compares a fresh
run byte for byte with the files there. The run happens in a scratch directory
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
# The design at 300 MHz with a 10 pF varactor and margin 1.5, built with its
# buildable E24 parts (24 nH, 51 pF): 5 % on every part, CT tuned 4 to 16 pF.
VERIFY = ["--re", "10", "--c1", "2", "--l", "24", "--ct", "10", "--rl", "1000", "--c2", "51", "--f0", "300",
          "--tolerance", "l=5%,c2=5%,re=5%,c1=5%,ct=5%,rl=5%", "--tune-ct", "4:16:1"]
VERIFY_OUTPUTS = {"verify.txt": ["--format", "table", "-o"], "verify.json": ["-o"], "chart.svg": ["-o", "/dev/null", "--chart"]}


def main():
    rfstage, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    check = sys.argv[3:] == ["--check"]
    with tempfile.TemporaryDirectory() as scratch:
        os.makedirs(os.path.join(scratch, "examples", "design"))
        shutil.copy(os.path.join(source, "examples", "bjt-hybrid-pi.s2p"), os.path.join(scratch, "examples"))
        args = ["design", "examples/bjt-hybrid-pi.s2p"] + DESIGN
        for name, option in OUTPUTS.items():
            args += [option, "examples/design/" + name]
        subprocess.run([rfstage] + args, cwd=scratch, check=True)
        os.makedirs(os.path.join(scratch, "examples", "verify"))
        for name, option in VERIFY_OUTPUTS.items():
            subprocess.run([rfstage, "verify", "examples/bjt-hybrid-pi.s2p"] + VERIFY + option +
                           ["examples/verify/" + name], cwd=scratch, check=True)
        stale = []
        made_files = [("design", name) for name in OUTPUTS] + [("verify", name) for name in VERIFY_OUTPUTS]
        for folder, name in made_files:
            made = os.path.join(scratch, "examples", folder, name)
            kept = os.path.join(source, "examples", folder, name)
            if check:
                with open(made, "rb") as a:
                    fresh = a.read()
                try:
                    with open(kept, "rb") as b:
                        current = b.read()
                except FileNotFoundError:
                    current = None
                if fresh != current:
                    stale.append(folder + "/" + name)
            else:
                os.makedirs(os.path.dirname(kept), exist_ok=True)
                shutil.copy(made, kept)
                print("wrote", kept)
    if stale:
        print("examples/ is not current (%s): run `make examples`" % ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
