"""Cross-check of the exact model against scikit-rf.

The model's answers for generated stages (printed by exact_cases) are
compared with the same circuit connected by scikit-rf's Circuit solver: the
transistor as a three-terminal device (its indefinite admittance matrix,
built from the common-emitter Y matrix that scikit-rf computes), the base
grounded, RE from the input terminal to the emitter, C1 from the input
terminal to the collector. Agreement: 1e-9 relative in S', K, mu, mu' and
|Gamma_in| at the model's crossing (which must be 1).

Usage: skrf_crosscheck.py PATH_TO_exact_cases. Exit 77 when scikit-rf is
missing.
"""
import subprocess
import sys
import warnings

try:
    import numpy as np

    # This numpy lacks the aliases the packaged scikit-rf still uses.
    np.complex = complex
    np.float = float
    np.int = int
    warnings.filterwarnings("ignore")
    import skrf as rf
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

TOLERANCE = 1e-9


def stage_network(s_ce, freq_mhz, re_ohm, c1_pf):
    """The stage as a scikit-rf two-port at 50 ohms."""
    freq = rf.Frequency(freq_mhz, freq_mhz, 1, unit="MHz")
    media = rf.media.DefinedGammaZ0(frequency=freq, z0=50)
    y = rf.s2y(s_ce.reshape(1, 2, 2), z0=50)[0]  # ports: base, collector (emitter common)
    indefinite = np.array(
        [
            [y[0, 0], y[0, 1], -(y[0, 0] + y[0, 1])],
            [y[1, 0], y[1, 1], -(y[1, 0] + y[1, 1])],
            [-(y[0, 0] + y[1, 0]), -(y[0, 1] + y[1, 1]), y.sum()],
        ]
    )  # terminals: base, collector, emitter
    device = rf.Network(frequency=freq, s=rf.y2s(indefinite.reshape(1, 3, 3), z0=50), z0=50, name="device")
    port1 = rf.Circuit.Port(freq, "port1", z0=50)
    port2 = rf.Circuit.Port(freq, "port2", z0=50)
    short = media.short(name="base_ground")
    input_node = [(port1, 0)]
    collector_node = [(device, 1), (port2, 0)]
    connections = [input_node, collector_node, [(device, 0), (short, 0)]]
    if re_ohm != 0.0:
        re = media.resistor(re_ohm, name="re")
        input_node.append((re, 0))
        connections.append([(re, 1), (device, 2)])
    else:  # the input terminal is the emitter
        input_node.append((device, 2))
    if c1_pf != 0.0:
        c1 = media.capacitor(c1_pf * 1e-12, name="c1")
        input_node.append((c1, 0))
        collector_node.append((c1, 1))
    return rf.Circuit(connections).network, media


def input_reflection(stage, media, freq_mhz, rl_ohm, l_nh):
    """|Gamma_in| with L in parallel with RL at the output, by scikit-rf."""
    inductor = media.inductor(l_nh * 1e-9, name="l") ** media.short(name="l_ground")
    resistor = media.resistor(rl_ohm, name="rl") ** media.short(name="rl_ground")
    port1 = rf.Circuit.Port(stage.frequency, "port1", z0=50)
    stage = stage.copy()
    stage.name = "stage"
    connections = [[(port1, 0), (stage, 0)], [(stage, 1), (inductor, 0), (resistor, 0)]]
    return rf.Circuit(connections).network.s[0, 0, 0]


def k_mu(s):
    det = s[0, 0] * s[1, 1] - s[0, 1] * s[1, 0]
    k = (1 - abs(s[0, 0]) ** 2 - abs(s[1, 1]) ** 2 + abs(det) ** 2) / (2 * abs(s[0, 1] * s[1, 0]))
    mu = (1 - abs(s[0, 0]) ** 2) / (abs(s[1, 1] - det * np.conj(s[0, 0])) + abs(s[0, 1] * s[1, 0]))
    mu_prime = (1 - abs(s[1, 1]) ** 2) / (abs(s[0, 0] - det * np.conj(s[1, 1])) + abs(s[0, 1] * s[1, 0]))
    return k, mu, mu_prime


def relative(a, b):
    return abs(a - b) / abs(b)


def main():
    output = subprocess.run([sys.argv[1], "300"], check=True, capture_output=True, text=True).stdout
    worst = {"S'": 0.0, "K": 0.0, "mu": 0.0, "mu'": 0.0, "|Gamma_in|": 0.0}
    failures = 0
    crossings = 0
    for number, line in enumerate(output.splitlines()):
        v = [float(x) for x in line.split()]
        c = [complex(v[i], v[i + 1]) for i in range(0, 8, 2)]
        s_ce = np.array([[c[0], c[1]], [c[2], c[3]]])
        freq_mhz, ct_pf, rl_ohm, re_ohm, c1_pf = v[8:13]
        m = [complex(v[i], v[i + 1]) for i in range(13, 21, 2)]
        model_s = np.array([[m[0], m[1]], [m[2], m[3]]])
        model_k, model_mu, model_mu_prime, l_crossing, model_gamma = v[21:26]

        stage, media = stage_network(s_ce, freq_mhz, re_ohm, c1_pf)
        ref = stage.s[0]
        errors = {"S'": max(relative(model_s[i, j], ref[i, j]) for i in range(2) for j in range(2))}
        k, mu, mu_prime = k_mu(ref)
        errors["K"] = relative(model_k, k)
        errors["mu"] = relative(model_mu, mu)
        errors["mu'"] = relative(model_mu_prime, mu_prime)
        if l_crossing == l_crossing and l_crossing > 0:  # not nan, not the shorted limit
            crossings += 1
            gamma = abs(input_reflection(stage, media, freq_mhz, rl_ohm, l_crossing))
            errors["|Gamma_in|"] = max(abs(gamma - 1.0), abs(model_gamma - gamma))
        for name, error in errors.items():
            worst[name] = max(worst[name], error)
            if not error < TOLERANCE:
                failures += 1
                print(f"case {number}: {name} differs by {error:.3g}")
    print("worst relative differences: " + ", ".join(f"{n} {e:.2g}" for n, e in worst.items()))
    print(f"{len(output.splitlines())} stages, {crossings} crossings checked")
    if crossings < 30:
        print("too few crossings to check")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
