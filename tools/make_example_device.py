#!/usr/bin/python3
"""Writes examples/bjt-hybrid-pi.s2p: the common-emitter S-parameters of a
simulated small-signal bipolar transistor, 15 to 3000 MHz in 15 MHz steps,
as a Touchstone 1.1 file (MHz, S, magnitude and angle, 50 ohms).

The device is a hybrid-pi model with package parasitics; the element values
are listed in the file's header. Run from the repository root:
    /usr/bin/python3 tools/make_example_device.py > examples/bjt-hybrid-pi.s2p
"""

import cmath
import math

# Bias: IC = 10 mA at room temperature.
IC = 10e-3
VT = 0.025852
GM = IC / VT                 # transconductance, S
BETA0 = 100.0                # low-frequency current gain
R_PI = BETA0 / GM            # ohms
FT = 5e9                     # transition frequency, Hz
C_MU = 0.4e-12               # base-collector capacitance, F
C_PI = GM / (2 * math.pi * FT) - C_MU
TAU = 8e-12                  # excess phase delay of gm, s
R_O = 4000.0                 # output resistance, ohms
R_BB = 8.0                   # base spreading resistance, ohms
R_E = 1.0                    # emitter contact resistance, ohms
L_B, L_E, L_C = 1.0e-9, 0.4e-9, 0.8e-9   # lead inductances, H
C_PAD_BE, C_PAD_CE = 0.08e-12, 0.08e-12  # pad capacitances at the terminals, F
Z0 = 50.0


def inverse(m):
    a, b, c, d = m
    det = a * d - b * c
    return (d / det, -b / det, -c / det, a / det)


def s_parameters(f_hz):
    w = 2 * math.pi * f_hz
    jw = 1j * w
    # Intrinsic transistor between B' and C, common E', as admittances.
    gm = GM * cmath.exp(-jw * TAU)
    y = (1 / R_PI + jw * (C_PI + C_MU), -jw * C_MU, gm - jw * C_MU, 1 / R_O + jw * C_MU)
    # Series elements: base and collector leads, and the emitter lead that
    # is common to both ports.
    z11, z12, z21, z22 = inverse(y)
    zb = R_BB + jw * L_B
    zc = jw * L_C
    ze = R_E + jw * L_E
    z = (z11 + zb + ze, z12 + ze, z21 + ze, z22 + zc + ze)
    # Pad capacitances in shunt at the outer terminals.
    y11, y12, y21, y22 = inverse(z)
    y = (y11 + jw * C_PAD_BE, y12, y21, y22 + jw * C_PAD_CE)
    # S at Z0 from the normalised admittances: S = (I - y)(I + y)^-1.
    n = tuple(v * Z0 for v in y)
    det = (1 + n[0]) * (1 + n[3]) - n[1] * n[2]
    s11 = ((1 - n[0]) * (1 + n[3]) + n[1] * n[2]) / det
    s12 = -2 * n[1] / det
    s21 = -2 * n[2] / det
    s22 = ((1 + n[0]) * (1 - n[3]) + n[1] * n[2]) / det
    return s11, s12, s21, s22


def polar(z):
    return "%.6f %8.3f" % (abs(z), math.degrees(cmath.phase(z)))


print("! Simulated common-emitter S-parameters of a small-signal bipolar transistor")
print("! (hybrid-pi model with package parasitics), written by tools/make_example_device.py")
print("! Bias IC = 10 mA: gm = %.4f S, beta0 = %g, r_pi = %.2f ohm, fT = %g GHz" % (GM, BETA0, R_PI, FT / 1e9))
print("! C_pi = %.3f pF, C_mu = %.2f pF, gm delay = %g ps, r_o = %g ohm, r_bb' = %g ohm, r_e = %g ohm"
      % (C_PI * 1e12, C_MU * 1e12, TAU * 1e12, R_O, R_BB, R_E))
print("! lead inductances L_b = %g nH, L_e = %g nH, L_c = %g nH; pad capacitances %g pF (B-E), %g pF (C-E)"
      % (L_B * 1e9, L_E * 1e9, L_C * 1e9, C_PAD_BE * 1e12, C_PAD_CE * 1e12))
print("# MHZ S MA R 50")
print("! MHz     S11                 S21                 S12                 S22")
for i in range(1, 201):
    f_mhz = 15 * i
    s11, s12, s21, s22 = s_parameters(f_mhz * 1e6)
    print("%-5d %s %s %s %s" % (f_mhz, polar(s11), polar(s21), polar(s12), polar(s22)))
