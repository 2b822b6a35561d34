"""Devices from files, scikit-rf Networks and arrays: the same device as the
CLI reads from a file holding the same numbers."""
import numpy as np
import pytest

import rfstage
from conftest import EXAMPLE, assert_frame_is_csv, cli_csv

GRID = dict(lmax=500, rl=[500, 1000], re=[0, 10, 20], c1=[0, 2, 5])
GRID_ARGUMENTS = ["--lmax", 500, "--rl", "500,1000", "--re", "0,10,20", "--c1", "0,2,5"]


def write_ri(path, frequencies, unit, s, references):
    """A Touchstone file of S in RI with every digit (repr), at the references
    given: version 1 for one reference, version 2 for one per port."""
    lines = []
    r1, r2 = references
    if r1 == r2:
        lines.append(f"# {unit} S RI R {r1!r}")
    else:
        lines += ["[Version] 2.0", f"# {unit} S RI R 50", "[Number of Ports] 2", "[Two-Port Data Order] 21_12",
                  f"[Number of Frequencies] {len(frequencies)}", f"[Reference] {r1!r} {r2!r}", "[Network Data]"]
    for f, m in zip(frequencies, s):
        values = [m[0, 0], m[1, 0], m[0, 1], m[1, 1]]
        lines.append(" ".join([repr(float(f))] + [f"{v.real!r} {v.imag!r}" for v in values]))
    if r1 != r2:
        lines.append("[End]")
    path.write_text("\n".join(lines) + "\n")
    return path


def transistor_at(skrf, references):
    """The example transistor as a Network referred to `references` (ohms,
    ports 1 and 2), renormalised by scikit-rf."""
    network = skrf.Network(str(EXAMPLE))
    network.renormalize(np.array(references, dtype=float))
    network.name = "bjt"
    # Frequencies whose MHz are not whole: f / 1e6 and f * 1e-6 differ in places.
    network.frequency = skrf.Frequency.from_f(network.f * (1 + 1 / 3e4) + 0.7, unit="hz")
    return network


def test_read_touchstone_agrees_with_scikit_rf(skrf):
    device = rfstage.read_touchstone(EXAMPLE)
    network = skrf.Network(str(EXAMPLE))
    assert len(device) == len(network.f) == 200
    np.testing.assert_allclose(device.frequency_mhz, network.f / 1e6, rtol=1e-15)
    np.testing.assert_allclose(device.s, network.s, rtol=1e-12, atol=1e-15)
    assert device.s.dtype == np.complex128 and device.s.shape == (200, 2, 2)
    assert device.name == str(EXAMPLE) and device.warnings == []


@pytest.mark.parametrize("references", [(50.0, 50.0), (75.0, 75.0), (50.0, 75.0)])
def test_network_equals_the_cli_on_its_file(tmp_path, skrf, references):
    network = transistor_at(skrf, references)
    path = write_ri(tmp_path / "network.s2p", network.f, "HZ", network.s, references)
    frame = rfstage.design(network, **GRID)
    assert_frame_is_csv(frame, cli_csv(tmp_path, path, *GRID_ARGUMENTS))
    # Renormalised to 50 ohms, by an independent implementation.
    back = network.copy()
    back.renormalize(50)
    np.testing.assert_allclose(rfstage.device_from_network(network).s, back.s, rtol=1e-12, atol=1e-14)


def test_network_at_75_ohms_designs_like_the_transistor_at_50(skrf):
    at_50 = rfstage.design(transistor_at(skrf, (50.0, 50.0)), **GRID)
    at_75 = rfstage.design(transistor_at(skrf, (75.0, 75.0)), **GRID)
    assert (at_50["outcome"] == at_75["outcome"]).all()
    np.testing.assert_allclose(at_75["k"], at_50["k"], rtol=1e-9, atol=1e-11)
    np.testing.assert_allclose(at_75["c2_pf"], at_50["c2_pf"], rtol=1e-7)


@pytest.mark.parametrize("reference", [50.0, 75.0])
def test_arrays_equal_the_cli_on_their_file(tmp_path, reference):
    device = rfstage.read_touchstone(EXAMPLE)
    frequencies, s = device.frequency_mhz, device.s
    path = write_ri(tmp_path / "arrays.s2p", frequencies, "MHZ", s, (reference, reference))
    frame = rfstage.design((frequencies, s, reference), **GRID)
    assert_frame_is_csv(frame, cli_csv(tmp_path, path, *GRID_ARGUMENTS))


S = np.tile(np.array([[0.6, 0.05], [4.0, 0.5]], dtype=complex), (3, 1, 1))
S_INFINITE = S.copy()
S_INFINITE[1, 1, 0] = np.inf

# (arguments of device_from_arrays, exception, message)
REFUSED = [
    (([100, 100, 200], S), rfstage.DeviceError, "<arrays>:2: frequency 100 does not exceed the one before it"),
    (([-1, 100, 200], S), rfstage.DeviceError, "<arrays>:1: negative frequency -1"),
    (([100, np.nan, 200], S), rfstage.DeviceError, "<arrays>:2: the frequency nan is not finite"),
    (([100, 200, 300], S_INFINITE), rfstage.DeviceError, "<arrays>:2: S is not finite"),
    (([100, 200, 300], S, 0), rfstage.DeviceError, "<arrays>:1: the reference 0 ohms must be positive and finite"),
    (([100, 200, 300], S, 50 + 1j), rfstage.UsageError, "complex reference impedances"),
    (([100, 200, 300], S[:, :1, :1]), rfstage.UsageError, "a two-port is needed"),
    (([100, 200], S), rfstage.UsageError, "2 frequencies but S at 3"),
    (([], S[:0]), rfstage.DeviceError, "<arrays>: no network data"),
]


@pytest.mark.parametrize("arguments, error, message", REFUSED)
def test_arrays_no_file_could_hold_are_refused(arguments, error, message):
    with pytest.raises(error) as raised:
        rfstage.device_from_arrays(*arguments)
    assert str(raised.value).startswith(message)


def test_a_network_that_is_not_a_two_port_is_refused(skrf):
    one_port = skrf.Network(frequency=skrf.Frequency.from_f([1e8, 2e8], unit="hz"),
                            s=np.full((2, 1, 1), 0.5 + 0j), z0=50, name="load")
    with pytest.raises(rfstage.UsageError, match="a two-port is needed"):
        rfstage.design(one_port, **GRID)
