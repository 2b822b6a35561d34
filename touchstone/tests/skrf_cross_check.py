#!/usr/bin/python3
"""The Touchstone reader against scikit-rf, an independent reader.

usage: skrf_cross_check.py TOUCHSTONE_TOOL

Generates two-port files of every kind scikit-rf can read (MA/DB/RI, S/Y/Z/H/G,
HZ/KHZ/MHZ/GHZ, 50 and 75 ohms, version 1 and 2, with and without noise
data), reads each with scikit-rf and with `touchstone_tool dump`, and
compares S at 50 ohms to 1e-12 relative. Version 2 features scikit-rf 0.15
does not know ([Two-Port Data Order], [Matrix Format], [Noise Data], a
[Reference] on its keyword's line) are given to our reader in the files and
left out of, or rewritten in, scikit-rf's copy of the same data.

None of these files may draw a warning. Large files (MA, RI, DB, several of
the reader's windows each) are read on threads from disk, from a FIFO and
from a pipe on standard input, and compared with scikit-rf the same way.

Then writes files of singles with the writer and checks that scikit-rf reads
back exactly the same singles.

Exit status 77 (skipped) when numpy or scikit-rf is missing.
"""

import io
import contextlib
import itertools
import os
import subprocess
import sys
import tempfile
import threading

try:
    import numpy as np

    # scikit-rf 0.15 still uses aliases that this numpy removed.
    np.complex = complex
    np.float = float
    np.int = int
    with contextlib.redirect_stdout(io.StringIO()):
        import skrf
        from skrf.io.touchstone import Touchstone
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

TOOL = sys.argv[1]
TOLERANCE = 1e-12
HZ_PER_UNIT = {"HZ": 1.0, "KHZ": 1e3, "MHZ": 1e6, "GHZ": 1e9}

failures = []
worst = [0.0]  # largest relative difference of S seen


def random_s(rng, count):
    """Transistor-like S at 50 ohms, shape (count, 2, 2), row/column meaning."""
    mag = np.empty((count, 2, 2))
    mag[:, 0, 0] = rng.uniform(0.05, 0.95, count)
    mag[:, 0, 1] = rng.uniform(0.01, 0.3, count)
    mag[:, 1, 0] = rng.uniform(0.5, 8.0, count)
    mag[:, 1, 1] = rng.uniform(0.05, 0.95, count)
    angle = rng.uniform(-np.pi, np.pi, (count, 2, 2))
    return mag * np.exp(1j * angle)


def pair_text(value, fmt, rng):
    if fmt == "RI":
        return f"{value.real!r} {value.imag!r}"
    magnitude = abs(value)
    degrees = float(np.angle(value, deg=True))
    # Angles are used as written; some beyond +-180 degrees.
    if rng.uniform() < 0.25:
        degrees += 360.0 * rng.choice([-2, -1, 1, 2])
    first = magnitude if fmt == "MA" else 20.0 * np.log10(magnitude)
    return f"{float(first)!r} {degrees!r}"


def file_matrices(s50, parameter, version, references):
    """The matrices a file of this kind holds for S at 50 ohms `s50`,
    computed with scikit-rf's own conversions."""
    r1, r2 = references
    if parameter == "S":
        return skrf.network.renormalize_s(s50, 50.0, np.array([r1, r2]), s_def="power")
    if parameter == "Z":
        m = skrf.network.s2z(s50, 50.0)
        return m / r1 if version == 1 else m
    if parameter == "Y":
        m = skrf.network.s2y(s50, 50.0)
        return m * r1 if version == 1 else m
    h = skrf.network.s2h(s50, 50.0)
    if parameter == "H":
        if version == 1:
            h = h.copy()
            h[:, 0, 0] /= r1
            h[:, 1, 1] *= r1
        return h
    g = np.linalg.inv(h)
    if version == 1:
        g[:, 0, 0] *= r1
        g[:, 1, 1] /= r1
    return g


def skrf_s50(path, parameter, version, references):
    """S at 50 ohms as scikit-rf reads the file: its parser, its
    conversions."""
    with contextlib.redirect_stdout(io.StringIO()):
        touchstone = Touchstone(path)
    hz, m = touchstone.get_sparameter_arrays()
    r = float(touchstone.resistance)
    if parameter == "S":
        with contextlib.redirect_stdout(io.StringIO()):
            network = skrf.Network(path)
        z0 = np.array([float(x) for x in touchstone.reference]) if version == 2 else np.array([r, r])
        s = skrf.network.renormalize_s(network.s, z0, 50.0, s_def="power")
        return hz, s, touchstone
    if version == 1:
        scale = {"Z": (r, r, r, r), "Y": (1 / r,) * 4, "H": (r, 1, 1, 1 / r), "G": (1 / r, 1, 1, r)}[parameter]
        m = m * np.array(scale).reshape(2, 2)
    if parameter == "Z":
        return hz, skrf.network.z2s(m, 50.0), touchstone
    if parameter == "Y":
        return hz, skrf.network.y2s(m, 50.0), touchstone
    if parameter == "H":
        return hz, skrf.network.h2s(m, 50.0), touchstone
    return hz, skrf.network.h2s(np.linalg.inv(m), 50.0), touchstone


def ours(path, threads=1, stdin=None):
    run = subprocess.run([TOOL, "dump", "-j", str(threads), path], capture_output=True, text=True, stdin=stdin)
    if run.returncode != 0:
        raise RuntimeError(f"our reader refused {path}: {run.stderr.strip()}")
    network, noise = [], []
    for line in run.stdout.splitlines():
        if line.startswith("warning "):
            failures.append(f"{path}: {line}")
            continue
        fields = line.split()
        if fields[0] == "network":
            v = [float(x) for x in fields[1:]]
            s = np.array([[complex(v[2], v[3]), complex(v[4], v[5])], [complex(v[6], v[7]), complex(v[8], v[9])]])
            network.append((v[0], s))
        elif fields[0] == "noise":
            noise.append([float(x) for x in fields[1:]])
    return network, noise


def close(a, b):
    relative = abs(a - b) / max(abs(b), 1e-300)
    worst[0] = max(worst[0], relative)
    return relative <= TOLERANCE


def compare(name, ours_network, hz, s):
    if len(ours_network) != len(hz):
        failures.append(f"{name}: {len(ours_network)} records, scikit-rf {len(hz)}")
        return
    for (our_hz, our_s), ref_hz, ref_s in zip(ours_network, hz, s):
        if our_hz != ref_hz:
            failures.append(f"{name}: frequency {our_hz!r} Hz, scikit-rf {ref_hz!r}")
        for i, j in itertools.product(range(2), range(2)):
            if not close(our_s[i, j], ref_s[i, j]):
                failures.append(f"{name}: S{i + 1}{j + 1} at {ref_hz} Hz: {our_s[i, j]!r}, scikit-rf {ref_s[i, j]!r}")


def network_lines(frequencies, matrices, fmt, order, rng, wrap):
    lines = []
    for f, m in zip(frequencies, matrices):
        first, second = (m[1, 0], m[0, 1]) if order == "21_12" else (m[0, 1], m[1, 0])
        pairs = [pair_text(x, fmt, rng) for x in (m[0, 0], first, second, m[1, 1])]
        if wrap:
            lines += [f"{f!r} {pairs[0]}", f"  {pairs[1]} {pairs[2]} ! wrapped", f"  {pairs[3]}"]
        else:
            lines.append(f"{f!r} " + " ".join(pairs))
    return lines


def noise_rows(rng, frequencies):
    rows = []
    for f in frequencies:
        gamma = rng.uniform(0.1, 0.8) * np.exp(1j * rng.uniform(-np.pi, np.pi))
        rows.append((f, rng.uniform(0.3, 3.0), abs(gamma), float(np.angle(gamma, deg=True)), rng.uniform(0.1, 1.0)))
    return rows


def check_noise(name, our_noise, rows, hz_per_unit, r, version):
    if len(our_noise) != len(rows):
        failures.append(f"{name}: {len(our_noise)} noise records, expected {len(rows)}")
        return
    g = (50.0 - r) / (50.0 + r)
    for ours_row, row in zip(our_noise, rows):
        gamma = row[2] * np.exp(1j * np.deg2rad(row[3]))
        gamma50 = (gamma - g) / (1 - g * gamma)
        rn = row[4] * r if version == 1 else row[4]
        expected = [row[0] * hz_per_unit, row[1], gamma50.real, gamma50.imag, rn]
        scale = [1, 1, abs(gamma50), abs(gamma50), 1]
        for got, want, size in zip(ours_row, expected, scale):
            if abs(got - want) > TOLERANCE * max(abs(want), size):
                failures.append(f"{name}: noise {ours_row} expected {expected}")
                break


def cross_check(directory):
    rng = np.random.default_rng(20240614)
    cases = 0
    for version, parameter, fmt, unit, reference in itertools.product(
        (1, 2), "SYZHG", ("MA", "DB", "RI"), ("HZ", "KHZ", "MHZ", "GHZ"), ("50", "75", "50 75", "75 25")
    ):
        if version == 1 and " " in reference:
            continue  # one R for both ports in version 1
        references = [float(x) for x in reference.split()] * (2 if " " not in reference else 1)
        count = 6
        frequencies = np.sort(rng.uniform(1.0, 500.0, count)).round(6)
        s50 = random_s(rng, count)
        matrix_format = "Full"
        if version == 2 and parameter == "S" and rng.uniform() < 0.3:
            # A reciprocal device for the triangle formats.
            s50[:, 0, 1] = s50[:, 1, 0]
            matrix_format = rng.choice(["Lower", "Upper"])
        matrices = file_matrices(s50, parameter, version, references)
        # The option line's R: the reference of version 1 data, and in
        # version 2 the noise reference (and the S reference when
        # [Reference] is absent).
        r = references[0]
        option = f"# {unit} {parameter} {fmt} R {r!r}"
        with_noise = parameter == "S" and unit in ("MHZ", "GHZ")
        rows = noise_rows(rng, np.sort(rng.uniform(0.5, frequencies[-1] * 0.9, 3)).round(6)) if with_noise else []
        name = f"v{version}_{parameter}_{fmt}_{unit}_{reference.replace(' ', '_')}_{matrix_format}"
        cases += 1
        wrap = version == 1 and rng.uniform() < 0.3
        header = [f"! cross-check file {name}"]
        if version == 1:
            body = header + [option] + network_lines(frequencies, matrices, fmt, "21_12", rng, wrap)
            body += [" ".join(repr(float(x)) for x in row) for row in rows]
            ours_text = skrf_text = "\n".join(body) + "\n"
            ours_name = skrf_name = name + ".s2p"
        else:
            order = rng.choice(["12_21", "21_12"])
            if matrix_format == "Full":
                ours_lines = network_lines(frequencies, matrices, fmt, order, rng, False)
            else:
                ours_lines = [
                    f"{f!r} " + " ".join(pair_text(x, fmt, rng) for x in (m[0, 0], m[1, 0], m[1, 1]))
                    for f, m in zip(frequencies, matrices)
                ]
            skrf_lines = network_lines(frequencies, matrices, fmt, "21_12", rng, False)
            own_reference = " " in reference
            ref_values = " ".join(repr(x) for x in references)
            common = header + ["[Version] 2.1" if rng.uniform() < 0.5 else "[Version] 2.0", option, "[Number of Ports] 2"]
            ours_body = common + [f"[Two-Port Data Order] {order}", f"[Number of Frequencies] {count}"]
            skrf_body = list(common) + [f"[Number of Frequencies] {count}"]
            if own_reference:
                # Ours: the values on the keyword's line and the next;
                # scikit-rf 0.15 drops a value written on the keyword's line.
                ours_body += [f"[Reference] {references[0]!r}", f"  {references[1]!r}"]
                skrf_body += ["[Reference]", ref_values]
            if matrix_format != "Full":
                ours_body.append(f"[Matrix Format] {matrix_format}")
            if rows:
                ours_body.append(f"[Number of Noise Frequencies] {len(rows)}")
            ours_body += ["[Network Data]"] + ours_lines
            skrf_body += ["[Network Data]"] + skrf_lines
            if rows:
                ours_body += ["[Noise Data]"] + [" ".join(repr(float(x)) for x in row) for row in rows]
            ours_body.append("[End]")
            skrf_body.append("[End]")
            ours_text = "\n".join(ours_body) + "\n"
            skrf_text = "\n".join(skrf_body) + "\n"
            ours_name, skrf_name = name + ".ts", name + "_skrf.ts"
        ours_path = os.path.join(directory, ours_name)
        skrf_path = os.path.join(directory, skrf_name)
        with open(ours_path, "w") as f:
            f.write(ours_text)
        with open(skrf_path, "w") as f:
            f.write(skrf_text)
        try:
            our_network, our_noise = ours(ours_path)
        except RuntimeError as refusal:
            failures.append(str(refusal))
            continue
        hz, s, touchstone = skrf_s50(skrf_path, parameter, version, references)
        compare(name, our_network, hz, s)
        if rows:
            check_noise(name, our_noise, rows, HZ_PER_UNIT[unit], r, version)
            if version == 1 and (touchstone.noise is None or len(touchstone.noise) != len(rows)):
                failures.append(f"{name}: scikit-rf found no noise block")
    return cases


def ours_arrays(path, threads, stdin=None):
    """Frequencies in hertz and S, shape (count, 2, 2), as our reader gives
    them for a file of network data only."""
    run = subprocess.run([TOOL, "dump", "-j", str(threads), path], capture_output=True, text=True, stdin=stdin)
    if run.returncode != 0 or "warning" in run.stdout:
        failures.append(f"{path}: {run.stderr.strip()}{run.stdout[-200:]}")
        return np.zeros(0), np.zeros((0, 2, 2))
    v = np.loadtxt(io.StringIO(run.stdout), usecols=range(1, 11), ndmin=2)
    s = (v[:, 2::2] + 1j * v[:, 3::2]).reshape(-1, 2, 2)
    return v[:, 0], s


def large_files(directory):
    """Files of several windows read on threads from disk, a FIFO and a
    pipe: the same as scikit-rf."""
    rng = np.random.default_rng(7)
    count = 40000
    frequencies = np.arange(1, count + 1) * 0.05
    s50 = random_s(rng, count)
    for fmt in ("MA", "RI", "DB"):
        columns = [frequencies]
        for i, j in ((0, 0), (1, 0), (0, 1), (1, 1)):
            value = s50[:, i, j]
            if fmt == "RI":
                columns += [value.real, value.imag]
            else:
                first = np.abs(value) if fmt == "MA" else 20 * np.log10(np.abs(value))
                columns += [first, np.angle(value, deg=True)]
        path = os.path.join(directory, f"large_{fmt}.s2p")
        with open(path, "w") as f:
            f.write(f"! large cross-check file\n# MHZ S {fmt} R 50\n")
            np.savetxt(f, np.column_stack(columns), fmt="%.12g")
        with contextlib.redirect_stdout(io.StringIO()):
            network = skrf.Network(path)
        fifo = os.path.join(directory, f"large_{fmt}.fifo")
        os.mkfifo(fifo)

        def feed():
            with open(path, "rb") as source, open(fifo, "wb") as sink:
                sink.write(source.read())

        feeder = threading.Thread(target=feed)
        feeder.start()
        readings = {"file": ours_arrays(path, 2), "FIFO": ours_arrays(fifo, 2)}
        feeder.join()
        cat = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
        pipe_name = "-" if fmt != "DB" else "/dev/stdin"
        readings["pipe as " + pipe_name] = ours_arrays(pipe_name, 2, cat.stdout)
        cat.stdout.close()
        cat.wait()
        for way, (hz, s) in readings.items():
            name = f"{fmt} read from a {way} on threads"
            if len(hz) != len(network.f) or np.any(hz != network.f):
                failures.append(f"{name}: {len(hz)} records or their frequencies differ from scikit-rf's")
                continue
            relative = np.abs(s - network.s) / np.maximum(np.abs(network.s), 1e-300)
            worst[0] = max(worst[0], float(relative.max()))
            if relative.max() > TOLERANCE:
                failures.append(f"{name}: S differs from scikit-rf's by {relative.max():.3g} relative")


def round_trip(directory):
    """Singles written by the writer read back as the same singles."""
    path = os.path.join(directory, "written.s2p")
    run = subprocess.run([TOOL, "write-singles", path, "7", "400"], capture_output=True, text=True, check=True)
    expected = np.array([[int(x, 16) for x in line.split()] for line in run.stdout.splitlines()], dtype=np.uint32)
    expected = expected.view(np.float32)
    with contextlib.redirect_stdout(io.StringIO()):
        touchstone = Touchstone(path)
        network = skrf.Network(path)
    raw = touchstone.sparameters  # file order, as doubles
    if raw.shape != expected.shape:
        failures.append(f"round trip: scikit-rf read {raw.shape}, written {expected.shape}")
        return
    got = raw.astype(np.float32)
    differ = np.flatnonzero(got.view(np.uint32) != expected.view(np.uint32))
    for index in differ[:5]:
        failures.append(f"round trip: value {index}: scikit-rf {got.flat[index]!r}, written {expected.flat[index]!r}")
    if touchstone.frequency_unit != "mhz" or touchstone.parameter != "s" or touchstone.format != "ma":
        failures.append("round trip: not read as MHZ S MA")
    if float(touchstone.resistance) != 50.0:
        failures.append("round trip: reference is not 50 ohms")
    # And through scikit-rf's network: S21 (row 2, column 1) is the file's
    # second pair.
    s21 = expected[:, 3].astype(np.float64) * np.exp(1j * np.deg2rad(expected[:, 4].astype(np.float64)))
    # The file holds the decimals of the singles, which differ from the
    # singles by less than half a single's step.
    if not np.allclose(network.s[:, 1, 0], s21, rtol=1e-6, atol=1e-6):
        failures.append("round trip: scikit-rf's S21 is not the written second pair")


def main():
    with tempfile.TemporaryDirectory() as directory:
        cases = cross_check(directory)
        large_files(directory)
        round_trip(directory)
    for failure in failures[:40]:
        print(failure)
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print(f"{cases} generated files and 3 large ones (from disk, a FIFO and a pipe) agree with scikit-rf"
          f" (largest relative difference {worst[0]:.2g}), without a warning; written singles read back unchanged")
    return 0


if __name__ == "__main__":
    sys.exit(main())
