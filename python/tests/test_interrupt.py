"""Ctrl-C stops a long run: SIGINT raises KeyboardInterrupt within moments."""
import os
import signal
import threading
import time

import numpy as np
import pytest

import rfstage
from conftest import EXAMPLE

# 200 frequencies x 100 RE x 100 C1 x 2 RL = 4e6 points: tens of seconds
# on two threads, unless stopped.
LONG = dict(lmax=500, rl=[500, 1000], re=np.linspace(0, 20, 100), c1=np.linspace(0, 10, 100))


@pytest.mark.parametrize("jobs", [1, 2])
def test_sigint_stops_a_long_run(jobs):
    device = rfstage.read_touchstone(EXAMPLE)
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            rfstage.design(device, jobs=jobs, **LONG)
    finally:
        timer.cancel()
    assert time.monotonic() - started < 3.0
    # The next run is not stopped by the last one's interruption.
    assert len(rfstage.design(device, lmax=500, rl=1000, re=10, c1=2, jobs=jobs)) == 200
