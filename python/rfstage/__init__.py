"""rfstage in Python: the design engine of `rfstage design` as a module.

    import rfstage
    points = rfstage.design("examples/bjt-hybrid-pi.s2p", lmax=500, rl=1000,
                            re=range(0, 21), c1=range(0, 11))

rfstage.design takes a Touchstone file, a scikit-rf Network, an
rfstage.Device or arrays, and gives a pandas.DataFrame with exactly the
columns and values of the CLI's CSV, one row a design point, in the CLI's
order. The computation runs on the CLI's worker threads with the GIL
released, and Ctrl-C (KeyboardInterrupt) stops it.

Functions: design, read_touchstone, device_from_network, device_from_arrays,
columns, read_csv. Exceptions: UsageError (a ValueError), DeviceError;
warnings: DeviceWarning.
"""

import json
import os
import warnings

import numpy as np
import pandas as pd

from rfstage._errors import DeviceError, DeviceWarning, Error, UsageError
from rfstage import _engine

__all__ = [
    "__version__",
    "Device",
    "DeviceError",
    "DeviceWarning",
    "Error",
    "UsageError",
    "columns",
    "design",
    "device_from_arrays",
    "device_from_network",
    "read_csv",
    "read_touchstone",
]

Device = _engine.Device
__version__ = _engine.version

_VALUES_HINT = ("give a number, a sequence of numbers or a NumPy array of them "
                "(a range: numpy.arange(0, 20.5, 1), or a list)")


def _values(option, given):
    """The numbers of one argument as a 1-D float64 array, or UsageError."""
    array = np.asarray(given)
    if array.dtype.kind not in "biufO":
        raise UsageError(f"{option}: {given!r} is not a number", _VALUES_HINT)
    try:
        array = np.ascontiguousarray(array, dtype=np.float64)
    except (TypeError, ValueError):
        raise UsageError(f"{option}: {given!r} is not a number", _VALUES_HINT) from None
    if array.ndim > 1:
        raise UsageError(f"{option}: the values must be one-dimensional", _VALUES_HINT)
    return array.reshape(-1)


def _jobs(jobs):
    """The number of worker threads asked for (None: all), or UsageError."""
    if jobs is None:
        return None
    if isinstance(jobs, bool) or not isinstance(jobs, (int, np.integer)):
        raise UsageError(f"--jobs: {jobs!r} is not a whole number of threads")
    return int(jobs)


def read_touchstone(path, jobs=None):
    """Reads a two-port Touchstone file (version 1 or 2) into an rfstage.Device.

    The device holds S at 50 ohms whatever the file's parameter, format,
    unit and real reference: `frequency_mhz` (float64), `s` (complex128,
    shape (n, 2, 2), s[:, 1, 0] is S21) and `warnings` (what the reader
    noted, each "PATH:LINE: text"), beside `name`, `comments`,
    `option_line` and `reference_ohms` (the file's). A file of 1 MB or more
    is read on up to `jobs` threads (None: all).

    Raises DeviceError with the reader's "PATH:LINE: what is wrong" for a
    file that cannot be read or is not a valid two-port file.
    """
    return _engine.read_touchstone(os.fsdecode(path), _jobs(jobs))


def _reference_ohms(reference_ohms, count):
    """Real references as an (count, 2) float64 array: ports 1 and 2 at each frequency."""
    reference = np.asarray(reference_ohms)
    if np.iscomplexobj(reference):
        if np.any(reference.imag != 0):
            raise UsageError("complex reference impedances: only real references are supported")
        reference = reference.real
    try:
        reference = np.asarray(reference, dtype=np.float64)
    except (TypeError, ValueError):
        raise UsageError(f"the reference {reference_ohms!r} is not a number") from None
    if reference.ndim == 0 or reference.shape == (2,) or reference.shape == (count, 2):
        return np.ascontiguousarray(np.broadcast_to(reference, (count, 2)))
    raise UsageError(f"the references have the shape {reference.shape}; give one number, "
                     f"one per port (2,) or one per port and frequency ({count}, 2)")


def _device_from(name, frequencies, unit, s, reference_ohms):
    """A Device from arrays whose shapes are checked here (the values by the engine)."""
    frequencies = np.asarray(frequencies)
    if frequencies.ndim != 1 or frequencies.dtype.kind not in "biuf":
        raise UsageError("the frequencies must be a one-dimensional array of numbers")
    s = np.asarray(s)
    if s.dtype.kind not in "biufc":
        raise UsageError("S must be an array of numbers")
    if s.ndim != 3 or s.shape[1:] != (2, 2):
        raise UsageError(f"a two-port is needed: S has the shape {s.shape}, not (n, 2, 2)")
    if s.shape[0] != frequencies.shape[0]:
        raise UsageError(f"{frequencies.shape[0]} frequencies but S at {s.shape[0]}")
    return _engine.device_from_arrays(name, np.ascontiguousarray(frequencies, dtype=np.float64), unit,
                                      np.ascontiguousarray(s, dtype=np.complex128),
                                      _reference_ohms(reference_ohms, frequencies.shape[0]))


def device_from_arrays(frequency_mhz, s, reference_ohms=50.0, name="<arrays>"):
    """An rfstage.Device from frequencies in MHz and S-parameters.

    `s` is complex, shape (n, 2, 2) (s[:, 1, 0] is S21), referred to
    `reference_ohms`: one real number, one per port, or an (n, 2) array of
    one per port and frequency. S is renormalised to 50 ohms as the
    reader converts a file's reference, and kept as magnitude and degrees.
    Frequencies must increase strictly. `name` stands for the device in
    messages, followed by the frequency's place counted from 1
    ("<arrays>:3: negative frequency -1").

    Raises DeviceError for data no file could hold, UsageError for arrays
    of the wrong shape.
    """
    return _device_from(name, frequency_mhz, "MHz", s, reference_ohms)


def _is_network(value):
    """Whether `value` looks like a scikit-rf Network (without importing scikit-rf)."""
    return all(hasattr(value, attribute) for attribute in ("f", "s", "z0"))


def device_from_network(network):
    """An rfstage.Device from a scikit-rf Network (a two-port).

    Takes the Network's frequencies (network.f, in Hz: MHz = f / 1e6, as the
    reader converts a file in Hz), S and z0 (real, per port and frequency),
    renormalised to 50 ohms as the reader converts a file's reference, so
    that a Network written to a file in Hz with all its digits gives the
    same device as that file. Raises UsageError for a Network that is not a
    two-port or has a complex z0, DeviceError for data no file could hold.
    """
    name = getattr(network, "name", None)
    label = f"<Network {name!r}>" if name else "<Network>"
    return _device_from(label, network.f, "Hz", network.s, network.z0)


def _device(device):
    """A Device, or a path for the engine to read after checking the arguments."""
    if isinstance(device, Device):
        return device
    if isinstance(device, (str, bytes, os.PathLike)):
        return os.fsdecode(device)
    if _is_network(device):
        return device_from_network(device)
    if isinstance(device, tuple) and len(device) in (2, 3):
        return device_from_arrays(*device)
    raise UsageError(f"the device is a {type(device).__name__}",
                     "give a Touchstone file's path, an rfstage.Device, a scikit-rf Network "
                     "or (frequency_mhz, s[, reference_ohms])")


def _text_argument(option, value):
    """A name given for `option` (None stays None), or UsageError."""
    if value is not None and not isinstance(value, str):
        raise UsageError(f"{option}: {value!r} is not a name")
    return value


def _settings(series, margin=1.0, verify=False):
    """The run's settings beyond the model (design::Settings) for the engine,
    each named as its CLI option without dashes. A setting added later is
    one more keyword of design() and one more entry."""
    if isinstance(margin, bool) or not isinstance(margin, (int, float, np.floating, np.integer)):
        raise UsageError(f"--margin: {margin!r} is not a number")
    return {"series": _text_argument("--series", series), "margin": float(margin), "verify": bool(verify)}


def _frame(numbers, cells):
    """The DataFrame of the engine's arrays (see design for the kinds). The
    block of numbers becomes the frame's float64 block without a copy; the
    other columns go in at their places."""
    names = [name for name, kind, _, _ in cells if kind == "number"]
    frame = pd.DataFrame(numbers.T, columns=names, copy=False)
    for place, (name, kind, values, texts) in enumerate(cells):
        if kind == "boolean":
            frame.insert(place, name, pd.arrays.BooleanArray(values == 1, values < 0))
        elif kind == "text":
            # The code -1 (an empty cell) takes the last entry: NaN.
            frame.insert(place, name, np.array([*texts, np.nan], dtype=object)[values])
    return frame


def design(device, *, lmax, ct=0, rl, re, c1, freq=None, model="exact", series=None, margin=1, verify=False,
           jobs=None):
    """Every design point of a grid, as `rfstage design` computes it, in a DataFrame.

    device: the path of a two-port Touchstone file, an rfstage.Device
        (read_touchstone, device_from_network, device_from_arrays), a
        scikit-rf Network (its frequencies, S and z0, renormalised to 50
        ohms as the reader does a file's reference) or a tuple
        (frequency_mhz, s[, reference_ohms]). The warnings of a file read
        here are issued as DeviceWarning.
    lmax, ct, rl, re, c1: the element values (nH, pF, ohm, ohm, pF), each a
        number, a sequence or a NumPy array; never negative. Each is taken
        as its double (the exact model) and that double's nearest single
        (the classic model). A range of the CLI (0:1:0.1) gives the 15-digit
        decimals 0.1, 0.2, 0.3; numpy.arange gives 0.30000000000000004:
        round it (numpy.round(values, 12)) to get the CLI's points.
    freq: the frequencies in MHz; None takes every frequency of the device.
        A frequency within 1e-9 of the device's takes that one, others in
        the device's range are interpolated.
    model: "exact" (default) or "classic".
    series: None, "E12", "E24" or "E96": add the nearest standard L and C2,
        how the stage built with them behaves, and the buildable choice of
        standard parts beside them whose stage starts.
    margin: the |GAMMA OF INPUT| the exact model's search asks for (1 or
        more, default 1; 1.2 to 2 is what oscillators are built with).
    verify: add the band scan of each oscillating point's built stage
        (modes_starting, f_osc_mhz, osc_loop_mag, loaded_q, spurious_mhz).
    jobs: worker threads (None: every hardware thread); the values are the
        same for every number.

    Returns a DataFrame with the columns the CLI writes for this model and
    series, in its order, and one row a point: LMAX, CT, RL, RE and C1 run
    from outer to inner and the frequency innermost, so the index is the
    point's number (the CLI's --chart-point). Cells are the CLI's CSV
    cells read back:
      - numbers are float64, NaN where the CSV cell is empty; the classic
        model's singles are the doubles of the decimals it prints (0.1,
        not 0.10000000149011612), and numpy.float32 of one gives the
        single back;
      - flags are pandas' nullable "boolean", <NA> where empty;
      - texts are objects (str), NaN where empty (pandas' own way).
    So the frame equals rfstage.read_csv of the CLI's CSV of the same run.

    Raises UsageError (a ValueError) with the CLI's message, which names
    the CLI's option ("--re: -1 ohm is negative"); DeviceError for a bad
    device; KeyboardInterrupt when Ctrl-C stops the run (no frame is made).

    {columns}
    """
    given = _device(device)
    elements = {name: _values("--" + name, value)
                for name, value in (("lmax", lmax), ("ct", ct), ("rl", rl), ("re", re), ("c1", c1))}
    frequencies = None if freq is None else _values("--freq", freq)
    numbers, cells, device_warnings = _engine.design(given, elements, frequencies,
                                                     _text_argument("--model", model),
                                                     _settings(series, margin, verify), _jobs(jobs))
    for warning in device_warnings:
        warnings.warn(warning, DeviceWarning, stacklevel=2)
    return _frame(numbers, cells)


class Verification:
    """What rfstage.verify found: the CLI's JSON document of the same run as
    `document`, and its parts as pandas objects.

    modes: a DataFrame, one row a mode (f_mhz, loop_mag,
        phase_slope_deg_per_mhz, loaded_q, starts, intended).
    verdict: the table's one line (where it starts, with what margin, its
        spurious modes; or that it does not start).
    tolerance: the trials' figures (yield, yield_low, yield_high, the
        f_osc percentiles, ...) as a dict, or None.
    samples: every trial (trial, re_ohm, c1_pf, l_nh, ct_pf, c2_pf, rl_ohm,
        starts, f_osc_mhz, loop_mag; NaN where a trial does not start), or None.
    tuning: a DataFrame, one row a CT value, or None.
    stage, f0_mhz, band_mhz: as in the document.
    """

    def __init__(self, document, verdict, samples):
        self.document = document
        self.verdict = verdict
        self.stage = document["stage"]
        self.f0_mhz = document["f0_mhz"]
        self.band_mhz = tuple(document["band_mhz"])
        self.modes = pd.DataFrame(document["modes"], columns=["f_mhz", "loop_mag", "phase_slope_deg_per_mhz",
                                                              "loaded_q", "starts", "intended"])
        self.tolerance = document.get("tolerance")
        self.tuning = pd.DataFrame(document["tuning"]) if "tuning" in document else None
        self.samples = pd.DataFrame(samples) if samples is not None else None

    def __repr__(self):
        return f"<rfstage.Verification: {self.verdict}>"


def verify(device, *, re, c1, l, c2, rl, ct=0, f0=None, tolerance=None, trials=1000, seed=1,
           distribution="uniform", capture=0.1, tune_ct=None, jobs=None):
    """One built stage across the device's band, as `rfstage verify` examines it.

    device: as for design.
    re, c1, l, c2, rl, ct: the parts (ohm, pF, nH, pF, ohm, pF), one number
        each, as a design point gives them or as standard parts.
    f0: the intended frequency in MHz (inside the band): the mode nearest it
        is the intended one. The trials and the tuning need it.
    tolerance: None, or the parts' relative tolerances as a dict of
        fractions, e.g. {"l": 0.05, "c2": 0.05, "re": 0.01}: that many
        trials (seed, distribution "uniform" or "normal", capture window W
        as a fraction), each part built at value * (1 + t u).
    tune_ct: None, or CT values in pF: the mode followed over them.
    jobs: worker threads for the trials and the tuning (None: all).

    Returns a Verification whose `document` equals the CLI's JSON of the
    same run. Raises UsageError, DeviceError and KeyboardInterrupt as
    design does.
    """
    given = _device(device)
    parts = {}
    for name, value in (("re", re), ("c1", c1), ("l", l), ("c2", c2), ("rl", rl), ("ct", ct)):
        if isinstance(value, bool) or not isinstance(value, (int, float, np.floating, np.integer)):
            raise UsageError(f"--{name}: {value!r} is not a number")
        parts[name] = float(value)
    if tolerance is not None and not isinstance(tolerance, dict):
        raise UsageError(f"--tolerance: {tolerance!r} is not a dict of the parts' tolerances")
    tolerances = None if tolerance is None else {str(k): float(v) for k, v in tolerance.items()}
    ct_values = None if tune_ct is None else _values("--tune-ct", tune_ct)
    document, verdict, samples, device_warnings = _engine.verify(
        given, parts, None if f0 is None else float(f0), tolerances, int(trials), int(seed),
        _text_argument("--distribution", distribution), float(capture), ct_values, _jobs(jobs))
    for warning in device_warnings:
        warnings.warn(warning, DeviceWarning, stacklevel=2)
    return Verification(json.loads(document), verdict, samples)


def columns(model=None, series=None):
    """The column table as a DataFrame: name, unit, meaning, kind, filled.

    kind is number, boolean or text; filled is "always", "model" (only the
    models that name it among their own fill it) or "series" (runs with
    series). With a model (and series), only the columns such a run
    fills, in its order.
    """
    table = pd.DataFrame(_engine.column_table())
    if model is None:
        return table
    names = _engine.run_columns(_text_argument("--model", model), _settings(series=series))
    return table.set_index("name").loc[names].reset_index()


_DTYPES = {"number": "float64", "boolean": "boolean", "text": object}


def read_csv(path):
    """Reads a CSV that `rfstage design` wrote into the DataFrame design gives.

    Each column takes the type of its kind in the column table (numbers
    float64, flags "boolean", texts object), only empty cells are missing,
    and numbers are read back exactly (float_precision="round_trip").
    """
    kinds = {entry["name"]: entry["kind"] for entry in _engine.column_table()}
    header = pd.read_csv(path, nrows=0).columns
    unknown = [name for name in header if name not in kinds]
    if unknown:
        raise UsageError(f"{os.fsdecode(path)}: unknown columns {', '.join(unknown)}",
                         "the file is not a CSV of rfstage design")
    dtypes = {name: _DTYPES[kinds[name]] for name in header}
    return pd.read_csv(path, dtype=dtypes, keep_default_na=False, na_values=[""],
                       float_precision="round_trip")


def _column_list():
    """The columns for design's docstring, from the column table."""
    own = {}
    for entry in _engine.model_table():
        for name in entry["own_columns"]:
            own.setdefault(name, []).append(entry["name"])
    lines = ["Columns (the column table; a run has those its model and series fill):"]
    for entry in _engine.column_table():
        unit = f" ({entry['unit']})" if entry["unit"] else ""
        kind = "" if entry["kind"] == "number" else f" [{entry['kind']}]"
        when = {"always": "", "series": " [with series]"}.get(
            entry["filled"], " [" + " and ".join(own.get(entry["name"], [])) + " model]")
        lines.append(f"      {entry['name']}{unit}{kind}{when}: {entry['meaning']}")
    return "\n".join(lines)


design.__doc__ = design.__doc__.replace("{columns}", _column_list())
