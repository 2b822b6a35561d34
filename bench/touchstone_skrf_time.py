#!/usr/bin/python3
"""Seconds scikit-rf takes to read a Touchstone file into a network.

usage: touchstone_skrf_time.py FILE   prints the seconds; exit 77 without scikit-rf
"""

import contextlib
import io
import sys
import time

try:
    import numpy as np

    np.complex = complex  # aliases scikit-rf 0.15 still uses
    np.float = float
    np.int = int
    with contextlib.redirect_stdout(io.StringIO()):
        import skrf
except ImportError:
    sys.exit(77)

start = time.perf_counter()
with contextlib.redirect_stdout(io.StringIO()):
    network = skrf.Network(sys.argv[1])
elapsed = time.perf_counter() - start
print(f"{elapsed:.6f} {len(network.f)}")
