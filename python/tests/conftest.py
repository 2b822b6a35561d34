"""Shared helpers of the module's tests: the CLI beside the module, its CSV
compared with a DataFrame cell for cell, and scikit-rf."""
import csv
import math
import os
import pathlib
import subprocess

import numpy as np
import pandas as pd
import pytest

import rfstage

SOURCE = pathlib.Path(os.environ.get("RFSTAGE_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLE = SOURCE / "examples" / "bjt-hybrid-pi.s2p"
FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"
CLI = os.environ.get("RFSTAGE", str(SOURCE / "build" / "release" / "rfstage"))

# The representation design() promises, by column.
BOOLEAN_COLUMNS = {"interpolated", "first_order_unreliable", "grid_stepped_over", "above_lmax",
                   "series_oscillates"}
TEXT_COLUMNS = {"outcome", "error", "model", "series", "spurious_mhz"}


def run_cli(*arguments):
    return subprocess.run([CLI, "design", *map(str, arguments)], capture_output=True, text=True)


def cli_csv(tmp_path, *arguments):
    """The CLI's CSV of a run, as a file."""
    out = tmp_path / "cli.csv"
    done = run_cli(*arguments, "-q", "--format", "csv", "-o", out)
    assert done.returncode == 0, done.stderr
    return out


def assert_frame_is_csv(frame, path):
    """The frame holds exactly the CSV's cells: read back by rfstage.read_csv
    (the dtypes of design), and cell for cell from the text, independently
    of the module's column table."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, cells = rows[0], rows[1:]
    assert list(frame.columns) == header
    assert len(frame) == len(cells)
    for c, name in enumerate(header):
        column = frame[name]
        texts = [row[c] for row in cells]
        if name in BOOLEAN_COLUMNS:
            assert column.dtype == "boolean", name
            expected = [pd.NA if t == "" else {"true": True, "false": False}[t] for t in texts]
            got = column.tolist()
            assert all((g is pd.NA and e is pd.NA) or g == e for g, e in zip(got, expected)), name
        elif name in TEXT_COLUMNS:
            assert column.dtype == object, name
            for got, text in zip(column, texts):
                if text == "":
                    assert isinstance(got, float) and math.isnan(got), (name, got)
                else:
                    assert got == text, (name, got, text)
        else:
            assert column.dtype == np.float64, name
            values = column.to_numpy()
            # Python's float() rounds a decimal correctly: the double the text means.
            expected = np.array([math.nan if t == "" else float(t) for t in texts])
            same = (values == expected) | (np.isnan(values) & np.isnan(expected))
            bad = np.flatnonzero(~same)
            assert bad.size == 0, (name, [(int(i), values[i], texts[i]) for i in bad[:5]])
    read = rfstage.read_csv(path)
    assert frame.equals(read)
    assert (frame.dtypes == read.dtypes).all()


@pytest.fixture(scope="session")
def skrf():
    """scikit-rf, which needs NumPy's old aliases (Debian's package)."""
    np.complex = complex
    np.float = float
    np.int = int
    return pytest.importorskip("skrf")
