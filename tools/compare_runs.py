#!/usr/bin/python3
"""Compares a classic and an exact run of the same grid (two CSV results of
`rfstage design`, the second with --model exact): the worst of the four
|S'| differences in dB and angle differences in degrees, K on different
sides of 1, different outcomes, and |classic L - l_crossing_nh| and
|classic L - l_nh| where both searches found an inductor.

usage: compare_runs.py CLASSIC.csv EXACT.csv
"""

import csv
import math
import sys


def quantile(values, q):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[int(q * (len(values) - 1) + 0.5)]


def main():
    with open(sys.argv[1]) as a, open(sys.argv[2]) as b:
        classic, exact = list(csv.DictReader(a)), list(csv.DictReader(b))
    if len(classic) != len(exact):
        sys.exit("the runs have different numbers of points")
    db, deg, l_crossing, l_inductor = [], [], [], []
    k_sides = outcomes = unreliable = 0
    changes = {}
    for c, e in zip(classic, exact):
        if c["outcome"] != e["outcome"]:
            outcomes += 1
            key = c["outcome"] + " -> " + e["outcome"]
            changes[key] = changes.get(key, 0) + 1
        unreliable += c.get("first_order_unreliable") == "true"
        if not c["s11_mag"] or not e["s11_mag"]:
            continue
        if (float(c["k"]) < 1) != (float(e["k"]) < 1):
            k_sides += 1
        worst_db = worst_deg = 0.0
        for p in ("s11", "s12", "s21", "s22"):
            worst_db = max(worst_db, abs(20 * math.log10(float(c[p + "_mag"]) / float(e[p + "_mag"]))))
            angle = (float(c[p + "_deg"]) - float(e[p + "_deg"]) + 180) % 360 - 180
            worst_deg = max(worst_deg, abs(angle))
        db.append(worst_db)
        deg.append(worst_deg)
        if c["l_nh"] and e["l_crossing_nh"]:
            l_crossing.append(abs(float(c["l_nh"]) - float(e["l_crossing_nh"])))
            l_inductor.append(abs(float(c["l_nh"]) - float(e["l_nh"])))
    n = len(classic)
    print("%d points (%d marked first_order_unreliable)" % (n, unreliable))
    print("|S'| difference, worst of four (dB):   median %.3g  p90 %.3g  max %.3g" %
          (quantile(db, 0.5), quantile(db, 0.9), max(db)))
    print("angle difference, worst of four (deg): median %.3g  p90 %.3g  max %.3g" %
          (quantile(deg, 0.5), quantile(deg, 0.9), max(deg)))
    print("K on different sides of 1:              %d (%.2f %%)" % (k_sides, 100.0 * k_sides / n))
    print("different outcome:                      %d (%.2f %%) %s" %
          (outcomes, 100.0 * outcomes / n, ", ".join("%s %d" % kv for kv in sorted(changes.items()))))
    print("|classic L - l_crossing_nh| (nH):       median %.3g  p90 %.3g  (%d points)" %
          (quantile(l_crossing, 0.5), quantile(l_crossing, 0.9), len(l_crossing)))
    print("|classic L - l_nh| (nH):                median %.3g  p90 %.3g" %
          (quantile(l_inductor, 0.5), quantile(l_inductor, 0.9)))


if __name__ == "__main__":
    main()
