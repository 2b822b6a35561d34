"""Errors are Python exceptions with the CLI's messages."""
import math
import warnings

import pytest

import rfstage
from conftest import EXAMPLE, FIXTURES, run_cli

BASE = dict(lmax=500, rl=1000, re=10, c1=2)
BASE_ARGUMENTS = {"--lmax": 500, "--rl": 1000, "--re": 10, "--c1": 2}

# (what design() is given beyond BASE, what the CLI is given beyond its base)
SAME_AS_CLI = {
    "negative": (dict(re=-1), {"--re": -1}),
    "negative_in_a_list": (dict(lmax=[1, -0.5]), {"--lmax": "1,-0.5"}),
    "no_value": (dict(c1=[]), {"--c1": ""}),
    "model": (dict(model="spice"), {"--model": "spice"}),
    "series": (dict(series="E13"), {"--series": "E13"}),
    "jobs": (dict(jobs=0), {"--jobs": 0}),
    "freq_outside": (dict(freq=[100, 5000]), {"--freq": "100,5000"}),
    "infinity": (dict(re=math.inf), {"--re": "inf"}),
}


def cli_message(arguments, device=EXAMPLE):
    """The CLI's exit status, message and hint ('' for none)."""
    done = run_cli(device, *[item for pair in arguments.items() for item in pair])
    lines = done.stderr.splitlines()
    assert lines[0].startswith("rfstage design: ")
    hints = [line[len("Hint: "):] for line in lines if line.startswith("Hint: ")]
    return done.returncode, lines[0][len("rfstage design: "):], hints[0] if hints else ""


@pytest.mark.parametrize("case", SAME_AS_CLI)
def test_usage_errors_carry_the_cli_message(case):
    keywords, arguments = SAME_AS_CLI[case]
    status, problem, hint = cli_message({**BASE_ARGUMENTS, **arguments})
    assert status == 2
    with pytest.raises(rfstage.UsageError) as raised:
        rfstage.design(EXAMPLE, **{**BASE, **keywords})
    assert isinstance(raised.value, ValueError)
    assert raised.value.problem == problem
    # The hint on the syntax of VALUES texts is the CLI's alone.
    if not hint.startswith("VALUES"):
        assert raised.value.hint == hint
    assert str(raised.value) == problem + ("\nHint: " + raised.value.hint if raised.value.hint else "")


@pytest.mark.parametrize("name", ["bad_line.s2p", "missing.s2p"])
def test_device_errors_carry_the_reader_message(name):
    path = str(FIXTURES / name)
    status, message, _ = cli_message(BASE_ARGUMENTS, path)
    assert status == 1 and message.startswith(path + ":")
    for call in (lambda: rfstage.read_touchstone(path), lambda: rfstage.design(path, **BASE)):
        with pytest.raises(rfstage.DeviceError) as raised:
            call()
        assert str(raised.value) == message


# Arguments only Python can give.
PYTHON_ONLY = [
    (dict(re="10:20:1"), rfstage.UsageError, "--re: '10:20:1' is not a number"),
    (dict(c1=[1, math.nan]), rfstage.UsageError, "--c1: 'nan' is not a number"),
    (dict(rl=1e39), rfstage.UsageError, "--rl: '1e+39' is beyond the single-precision range (3.4028235E38)"),
    (dict(re=[[1, 2], [3, 4]]), rfstage.UsageError, "--re: the values must be one-dimensional"),
    (dict(jobs=2.5), rfstage.UsageError, "--jobs: 2.5 is not a whole number of threads"),
    (dict(model=1), rfstage.UsageError, "--model: 1 is not a name"),
]


@pytest.mark.parametrize("keywords, error, message", PYTHON_ONLY)
def test_python_arguments_are_refused_in_the_same_words(keywords, error, message):
    with pytest.raises(error) as raised:
        rfstage.design(EXAMPLE, **{**BASE, **keywords})
    assert str(raised.value).splitlines()[0] == message


def test_a_device_of_another_type_is_refused():
    with pytest.raises(rfstage.UsageError, match="the device is a list"):
        rfstage.design([1, 2, 3], **BASE)


def test_file_warnings_are_device_warnings():
    path = str(FIXTURES / "later_option_line.s2p")
    device = rfstage.read_touchstone(path)
    assert device.warnings and device.warnings[0].startswith(path + ":")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rfstage.design(path, **BASE)
    assert [str(w.message) for w in caught if w.category is rfstage.DeviceWarning] == device.warnings
