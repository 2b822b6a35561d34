"""rfstage.verify against the CLI's JSON and samples of the same run."""
import json
import math
import signal
import subprocess
import threading

import numpy as np
import pandas as pd
import pytest

import rfstage
from conftest import CLI, EXAMPLE

STAGE = dict(re=10, c1=2, l=24, ct=10, rl=1000, c2=51)
CLI_STAGE = ["--re", "10", "--c1", "2", "--l", "24", "--ct", "10", "--rl", "1000", "--c2", "51"]
TOLERANCE = {"l": 0.05, "c2": 0.05, "re": 0.01, "c1": 0.05, "ct": 0.1, "rl": 0.01}
CLI_TOLERANCE = "l=5%,c2=5%,re=1%,c1=5%,ct=10%,rl=1%"


def cli_verify(*arguments):
    done = subprocess.run([CLI, "verify", str(EXAMPLE), *CLI_STAGE, *map(str, arguments)], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.mark.parametrize("case", ["modes", "trials_and_tuning"])
def test_document_equals_the_cli_json(case):
    if case == "modes":
        found = rfstage.verify(str(EXAMPLE), **STAGE)
        expected = json.loads(cli_verify("--format", "json"))
    else:
        found = rfstage.verify(str(EXAMPLE), **STAGE, f0=300, tolerance=TOLERANCE, trials=300, seed=5,
                               distribution="normal", capture=0.05, tune_ct=np.arange(6, 14, 1.0), jobs=3)
        expected = json.loads(cli_verify("--f0", 300, "--tolerance", CLI_TOLERANCE, "--trials", 300, "--seed", 5,
                                         "--distribution", "normal", "--capture", 0.05, "--tune-ct", "6:13:1",
                                         "--format", "json"))
    assert found.document == expected
    assert list(found.modes.f_mhz) == [m["f_mhz"] for m in expected["modes"]]
    if case == "trials_and_tuning":
        assert found.tolerance == expected["tolerance"]
        assert list(found.tuning.ct_pf) == [row["ct_pf"] for row in expected["tuning"]]
        assert found.verdict.startswith("starts at 302.3")


def test_samples_equal_the_cli_samples(tmp_path):
    path = tmp_path / "samples.csv"
    cli_verify("--f0", 300, "--tolerance", CLI_TOLERANCE, "--trials", 200, "--samples", path, "-o", tmp_path / "r.json")
    found = rfstage.verify(str(EXAMPLE), **STAGE, f0=300, tolerance=TOLERANCE, trials=200)
    expected = pd.read_csv(path, float_precision="round_trip")
    assert list(found.samples.columns) == list(expected.columns)
    for name in expected.columns:
        got, want = found.samples[name].to_numpy(), expected[name].to_numpy()
        if name == "starts":
            assert (got == want).all()
        else:
            assert ((got == want) | (np.isnan(got.astype(float)) & np.isnan(want.astype(float)))).all(), name


def test_errors_are_the_cli_messages():
    with pytest.raises(rfstage.UsageError, match="--tolerance needs --f0"):
        rfstage.verify(str(EXAMPLE), **STAGE, tolerance={"l": 0.05})
    with pytest.raises(rfstage.UsageError, match="--f0: 5000 MHz is outside the band"):
        rfstage.verify(str(EXAMPLE), **STAGE, f0=5000)
    with pytest.raises(rfstage.UsageError, match="--re: -1 ohm is negative"):
        rfstage.verify(str(EXAMPLE), **{**STAGE, "re": -1})
    with pytest.raises(rfstage.UsageError, match="'q' is not a part"):
        rfstage.verify(str(EXAMPLE), **STAGE, f0=300, tolerance={"q": 0.05})
    with pytest.raises(rfstage.DeviceError):
        rfstage.verify("/nonexistent.s2p", **STAGE)


def test_ctrl_c_stops_the_trials():
    timer = threading.Timer(0.5, lambda: signal.raise_signal(signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            rfstage.verify(str(EXAMPLE), **STAGE, f0=300, tolerance=TOLERANCE, trials=5_000_000, jobs=2)
    finally:
        timer.cancel()
