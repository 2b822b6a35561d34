"""Benchmark of rfstage.design (not run by CI; run it by hand):

    make test   # or: cmake --build --preset release
    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_design.py build/release/rfstage

Measures in one run, on the example device's grid (200 frequencies x RE
0:20:1 x C1 0:10:1 x RL values):
  1. rfstage.design into a DataFrame against the CLI writing CSV to
     /dev/null, points per second at 1 and 8 threads (best of a few runs
     each); the target is a ratio of at least 0.9;
  2. rfstage.design on one thread against a plain vectorised NumPy version
     of the same exact computation (the stage's S', K, mu, |det S'|, the
     scan over whole-nH trials, the crossing, C2, S22 PRIME), written below
     and checked against the module to 1e-9; the target is at least 10.
Prints one line per measurement and the ratios.
"""
import os
import subprocess
import sys
import time

import numpy as np
import pandas as pd

import rfstage

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEVICE = os.path.join(SOURCE, "examples", "bjt-hybrid-pi.s2p")
Z0 = 50.0
LAST_TRIAL = 1 << 24


# --- The exact model in plain NumPy ------------------------------------------

def _s_to_h(s11, s12, s21, s22):
    d = (1 + s22) * (1 - s11) + s21 * s12
    return (((1 + s22) * (1 + s11) - s21 * s12) / d, 2 * s12 / d, -2 * s21 / d,
            ((1 - s22) * (1 - s11) - s21 * s12) / d)


def _common_base(h11, h12, h21, h22):
    d = (1 + h21) * (1 - h12) + h11 * h22
    return h11 / d, (h11 * h22 - h12 * (1 + h21)) / d, -(h21 * (1 - h12) + h11 * h22) / d, h22 / d


def _common_base_of(s):
    """The common-base h of the device at each frequency (RE and C1 come later,
    point by point)."""
    return _common_base(*_s_to_h(s[:, 0, 0], s[:, 0, 1], s[:, 1, 0], s[:, 1, 1]))


def _excess(s11, s12s21, s22, gamma_load):
    denominator = 1 - s22 * gamma_load
    return np.abs(s11 * denominator + s12s21 * gamma_load) - np.abs(denominator)


def _load(f, rl, l_nh):
    xl = 2 * np.pi * f * 1e-3 * l_nh
    with np.errstate(divide="ignore", invalid="ignore"):
        zl = (1j * xl) * rl / (rl + 1j * xl)
        gamma = (zl - Z0) / (zl + Z0)
    return np.where((rl == 0) | (xl == 0), -1.0 + 0j, gamma)


def _inductor(f, ct, n):
    omega = 2 * np.pi * f
    return n / (1 + n * (omega * omega * ct * 1e-9))


def numpy_design(device, lmax, ct, rl, re, c1):
    """The exact model over the grid (LMAX, CT, RL, RE, C1 outer to inner, the
    frequency innermost) as a DataFrame of the columns it computes."""
    frequencies = device.frequency_mhz
    grid = np.meshgrid(lmax, ct, rl, re, c1, np.arange(len(frequencies)), indexing="ij")
    lmax, ct, rl, re, c1, at = (axis.ravel() for axis in grid)
    f = frequencies[at]
    hb11, hb12, hb21, hb22 = (p[at] for p in _common_base_of(device.s))
    hb11 = hb11 + re / Z0
    y11, y12, y21, y22 = 1 / hb11, -hb12 / hb11, hb21 / hb11, (hb11 * hb22 - hb12 * hb21) / hb11
    jb1 = 1j * (2 * np.pi * f * c1 * 1e-6 * Z0)
    y11, y12, y21, y22 = y11 + jb1, y12 - jb1, y21 - jb1, y22 + jb1
    d = (1 + y11) * (1 + y22) - y12 * y21
    s11, s12, s21, s22 = (((1 - y11) * (1 + y22) + y12 * y21) / d, -2 * y12 / d, -2 * y21 / d,
                          ((1 + y11) * (1 - y22) + y12 * y21) / d)
    s12s21 = s12 * s21
    delta = s11 * s22 - s12s21
    norm = lambda z: z.real * z.real + z.imag * z.imag  # noqa: E731
    k = (1 - norm(s11) - norm(s22) + norm(delta)) / (2 * np.abs(s12s21))
    mu = (1 - norm(s11)) / (np.abs(s22 - delta * np.conj(s11)) + np.abs(s12s21))
    mu_prime = (1 - norm(s22)) / (np.abs(s11 - delta * np.conj(s22)) + np.abs(s12s21))

    # The scan: trials of 1, 2, 3, ... nH; success at the first with
    # |Gamma_in| >= 1, no inductor at the first before that whose inductor,
    # truncated to whole nH, exceeds LMAX.
    count = len(f)
    trial = np.zeros(count)
    found = np.zeros(count, dtype=bool)
    active = np.arange(count)
    n = 1.0
    while active.size and n <= LAST_TRIAL:
        i = active
        hit = _excess(s11[i], s12s21[i], s22[i], _load(f[i], rl[i], n)) >= 0
        beyond = np.trunc(_inductor(f[i], ct[i], n)) > lmax[i]
        done = hit | beyond
        trial[i[done]] = n
        found[i[hit]] = True
        active = i[~done]
        n += 1.0

    # The crossing inside (n - 1, n], by bisection; 0 where the shorted output
    # already reaches 1 at the first trial.
    i = np.flatnonzero(found)
    fi, rli = f[i], rl[i]
    excess = lambda l: _excess(s11[i], s12s21[i], s22[i], _load(fi, rli, l))  # noqa: E731
    lo, hi = trial[i] - 1, trial[i].copy()
    at_zero = (hi == 1) & (excess(np.zeros(i.size)) >= 0)
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        rising = excess(mid) >= 0
        hi = np.where(rising, mid, hi)
        lo = np.where(rising, lo, mid)
    crossing = np.where(at_zero, 0.0, hi)
    gamma_load = _load(fi, rli, crossing)
    denominator = 1 - s22[i] * gamma_load
    gamma_in = (s11[i] * denominator + s12s21[i] * gamma_load) / denominator
    angle = np.arctan2(gamma_in.imag + 0.0, gamma_in.real)
    resonates = angle >= 0
    half = -0.5 * angle
    with np.errstate(divide="ignore"):
        c2 = 1 / (2 * np.pi * fi * (Z0 * np.abs(np.cos(half) / np.sin(half))) * 1e-6)
    gamma_s = np.exp(-1j * angle)
    s22_prime = s22[i] + s12s21[i] * gamma_s / (1 - s11[i] * gamma_s)

    outcome = np.full(count, "no_inductor", dtype=object)
    outcome[i] = np.where(resonates, "oscillates", "cannot_resonate")
    l_nh = np.full(count, np.nan)
    l_nh[i] = _inductor(fi, ct[i], crossing)
    c2_pf = np.full(count, np.nan)
    c2_pf[i[resonates]] = c2[resonates]
    gamma_input = np.full(count, np.nan + 0j)
    gamma_input[i[resonates]] = gamma_s[resonates]
    s22p = np.full(count, np.nan + 0j)
    s22p[i[resonates]] = s22_prime[resonates]
    columns = {"freq_mhz": f, "k": k}
    for name, value in (("s11", s11), ("s12", s12), ("s21", s21), ("s22", s22), ("gamma_input", gamma_input),
                        ("s22_prime", s22p)):
        columns[name + "_mag"] = np.abs(value)
        columns[name + "_deg"] = np.degrees(np.angle(value))
    columns.update(outcome=outcome, l_nh=l_nh, c2_pf=c2_pf, mu=mu, mu_prime=mu_prime, delta_mag=np.abs(delta))
    return pd.DataFrame(columns)


def _difference(a, b, name):
    """The largest difference, relative (absolute below 1), where both have a value."""
    assert (np.isnan(a) == np.isnan(b)).all(), f"{name}: values missing at different points"
    ok = ~np.isnan(b)
    return np.max(np.abs(a[ok] - b[ok]) / np.maximum(np.abs(b[ok]), 1), initial=0.0)


def check_against(numpy_frame, module_frame):
    """Outcomes equal; every number within 1e-9 (relative, absolute below 1),
    polar pairs compared as complex numbers, so that 180 and -180 agree.
    C2 is held to 1e-9 through GAMMA OF INPUT, which fixes it: C2 itself,
    1/(2 pi f 50 |cot(theta/2)|), turns a crossing 1e-13 apart into 1e-9
    near a short (14.5e6 pF on this grid), so alone it is held to 1e-8."""
    assert (numpy_frame["outcome"].to_numpy() == module_frame["outcome"].to_numpy()).all(), "outcomes differ"
    worst = 0.0
    for name in ("k", "l_nh", "mu", "mu_prime", "delta_mag"):
        worst = max(worst, _difference(numpy_frame[name].to_numpy(), module_frame[name].to_numpy(), name))
    for name in ("s11", "s12", "s21", "s22", "gamma_input", "s22_prime"):
        polar = lambda frame: (frame[name + "_mag"] * np.exp(1j * np.radians(frame[name + "_deg"]))).to_numpy()  # noqa: E731
        worst = max(worst, _difference(polar(numpy_frame), polar(module_frame), name))
    assert worst <= 1e-9, f"NumPy and the module differ by {worst:.3g}"
    c2 = _difference(numpy_frame["c2_pf"].to_numpy(), module_frame["c2_pf"].to_numpy(), "c2_pf")
    assert c2 <= 1e-8, f"C2 differs by {c2:.3g}"
    return worst


# --- Timing --------------------------------------------------------------------

def best_of(runs, action):
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        action()
        times.append(time.perf_counter() - started)
    return min(times)


def grid(rl_count):
    return dict(lmax=500, ct=0, rl=np.linspace(500, 2000, rl_count), re=np.arange(0, 21), c1=np.arange(0, 11))


def cli_arguments(values):
    return ["--lmax", "500", "--rl", ",".join(repr(float(r)) for r in values["rl"]), "--re", "0:20:1",
            "--c1", "0:10:1"]


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "release", "rfstage")
    runs = 5
    print(f"rfstage.design against the CLI (CSV to /dev/null), {DEVICE}, best of {runs}")
    ratios = {}
    for threads, rl_count in ((1, 4), (8, 16)):
        values = grid(rl_count)
        points = 200 * 21 * 11 * rl_count
        command = [cli, "design", DEVICE, *cli_arguments(values), "-j", str(threads), "-q", "--format", "csv",
                   "-o", "/dev/null"]
        cli_time = best_of(runs, lambda: subprocess.run(command, check=True))
        module_time = best_of(runs, lambda: rfstage.design(DEVICE, jobs=threads, **values))
        ratios[threads] = cli_time / module_time
        print(f"  {threads} thread(s), {points} points: CLI {points / cli_time:,.0f} points/s, "
              f"module {points / module_time:,.0f} points/s: ratio {ratios[threads]:.2f} (target >= 0.9)")

    values = grid(4)
    points = 200 * 21 * 11 * 4
    device = rfstage.read_touchstone(DEVICE)
    module_frame = rfstage.design(DEVICE, jobs=1, **values)
    numpy_frame = numpy_design(device, **values)
    worst = check_against(numpy_frame, module_frame)
    numpy_time = best_of(3, lambda: numpy_design(device, **values))
    module_time = best_of(runs, lambda: rfstage.design(DEVICE, jobs=1, **values))
    print(f"rfstage.design against plain NumPy, one thread, {points} points (agree to {worst:.2g}):")
    print(f"  NumPy {points / numpy_time:,.0f} points/s, module {points / module_time:,.0f} points/s: "
          f"ratio {numpy_time / module_time:.2f} (target >= 10)")


if __name__ == "__main__":
    main()
