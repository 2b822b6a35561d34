#!/usr/bin/python3
"""Seconds a yardstick takes to read a Touchstone file.

usage: touchstone_skrf_time.py [--numpy] FILE
  prints the seconds and the records read: scikit-rf reading FILE into a
  network, or with --numpy numpy.loadtxt reading its numbers (comments and
  the option line skipped); exit 77 without scikit-rf or numpy
"""

import contextlib
import io
import sys
import time

with_numpy = sys.argv[1] == "--numpy"
path = sys.argv[-1]
try:
    import numpy as np

    np.complex = complex  # aliases scikit-rf 0.15 still uses
    np.float = float
    np.int = int
    if not with_numpy:
        with contextlib.redirect_stdout(io.StringIO()):
            import skrf
except ImportError:
    sys.exit(77)

start = time.perf_counter()
if with_numpy:
    records = len(np.loadtxt(path, comments=("!", "#")))
else:
    with contextlib.redirect_stdout(io.StringIO()):
        records = len(skrf.Network(path).f)
elapsed = time.perf_counter() - start
print(f"{elapsed:.6f} {records}")
