"""rfstage.design against the CLI's CSV of the same run, cell for cell."""
import numpy as np
import pytest

import rfstage
from conftest import EXAMPLE, FIXTURES, assert_frame_is_csv, cli_csv

# (CLI arguments, design() arguments): the same run, as each front end is given it.
CASES = {
    "exact": (["--lmax", 500, "--rl", 1000, "--re", "0:20:5", "--c1", "0:10:5"],
              dict(lmax=500, rl=1000, re=range(0, 21, 5), c1=[0, 5, 10])),
    "classic": (["--lmax", 500, "--rl", 1000, "--re", "0:20:5", "--c1", "0:10:5", "--model", "classic"],
                dict(lmax=500, rl=1000, re=np.arange(0, 21, 5), c1=(0, 5, 10), model="classic")),
    # Interpolated frequencies, CT, two RL and standard parts.
    "exact_series": (["--lmax", "100,500", "--ct", "0,1.5", "--rl", "500,1000", "--re", "10", "--c1", "2",
                      "--freq", "150:300:30,1000,3000", "--series", "E24"],
                     dict(lmax=[100, 500], ct=[0, 1.5], rl=[500, 1000], re=10, c1=2,
                          freq=[150, 180, 210, 240, 270, 300, 1000, 3000], series="e24")),
    "classic_series": (["--lmax", 500, "--ct", "0:2:1", "--rl", 1000, "--re", "0.1,10", "--c1", 2,
                        "--freq", "150,1000,2999.5", "--model", "classic", "--series", "E12"],
                       dict(lmax=500, ct=range(3), rl=1000, re=[0.1, 10], c1=2, freq=[150, 1000, 2999.5],
                            model="CLASSIC", series="E12")),
    # The margin asked of the search, the band scan of each built stage.
    "margin_verify": (["--lmax", 500, "--ct", "0,10", "--rl", 1000, "--re", "5,10", "--c1", 2,
                       "--freq", "150:450:50", "--margin", 1.5, "--verify", "--series", "E24"],
                      dict(lmax=500, ct=[0, 10], rl=1000, re=[5, 10], c1=2, freq=np.arange(150, 451, 50),
                           margin=1.5, verify=True, series="E24")),
}


@pytest.mark.parametrize("case", CASES)
def test_example_device_equals_the_cli_csv(tmp_path, case):
    arguments, keywords = CASES[case]
    frame = rfstage.design(EXAMPLE, jobs=3, **keywords)
    assert_frame_is_csv(frame, cli_csv(tmp_path, EXAMPLE, *arguments))


@pytest.mark.parametrize("model", ["exact", "classic"])
def test_faults_equal_the_cli_csv(tmp_path, model):
    # Texts in the error column, and points whose S' is unknown.
    device = FIXTURES / "faults.s2p"
    frame = rfstage.design(str(device), lmax=500, rl=[0, 1000], re=[0, 10], c1=[0, 2], model=model)
    assert frame["error"].notna().any() and frame["error"].isna().any()
    assert_frame_is_csv(frame, cli_csv(tmp_path, device, "--lmax", 500, "--rl", "0,1000", "--re", "0,10",
                                       "--c1", "0,2", "--model", model))


def test_classic_singles_are_the_decimals_the_dialogue_prints(tmp_path):
    frame = rfstage.design(EXAMPLE, lmax=500, rl=1000, re=10, c1=2, model="classic")
    k = frame["k"].to_numpy()
    single = k.astype(np.float32)
    # Each is the double of the single's shortest decimal (repr of the single)...
    assert all(value == float(repr(s)) for value, s in zip(k, single))
    # ... which gives the single back, and is not the single widened.
    assert (single.astype(np.float64) != k).any()
    assert (single == k.astype(np.float32)).all()


def test_the_same_for_every_number_of_threads():
    keywords = dict(lmax=500, rl=1000, re=range(0, 21, 4), c1=range(0, 11, 5))
    one = rfstage.design(EXAMPLE, jobs=1, **keywords)
    assert one.equals(rfstage.design(EXAMPLE, jobs=7, **keywords))
    assert one.equals(rfstage.design(rfstage.read_touchstone(EXAMPLE), **keywords))


def test_grid_order_is_the_cli_order():
    frame = rfstage.design(EXAMPLE, lmax=[100, 500], rl=[500, 1000], re=[0, 10], c1=[1, 2], freq=[150, 300])
    # LMAX, CT, RL, RE, C1 outer to inner, the frequency innermost.
    expected = [(lmax, rl, re, c1, f) for lmax in (100, 500) for rl in (500, 1000) for re in (0, 10)
                for c1 in (1, 2) for f in (150, 300)]
    got = list(frame[["lmax_nh", "rl_ohm", "re_ohm", "c1_pf", "freq_mhz"]].itertuples(index=False, name=None))
    assert got == expected


def test_columns_are_the_run_columns():
    for model in ("exact", "classic"):
        for series in (None, "E96"):
            frame = rfstage.design(EXAMPLE, lmax=500, rl=1000, re=10, c1=2, freq=1000, model=model, series=series)
            assert list(frame.columns) == list(rfstage.columns(model, series)["name"])
    assert "l_crossing_nh" in rfstage.design.__doc__ and "cb_epsilon" in rfstage.design.__doc__
