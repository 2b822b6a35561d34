#!/usr/bin/python3
"""rfstage verify as a process: its formats, the trials' samples read back,
the same samples on every thread count, a design point's values verified,
usage errors, and no file left by an interrupted run.

usage: verify_cases.py RFSTAGE SOURCE_DIR CASE
"""

import csv
import io
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from case_runner import Skipped, check, run_case, with_example_device  # noqa: E402

RFSTAGE = ""
DEVICE = ""
# The example design at 300 MHz with a 10 pF varactor, built with E24 parts.
STAGE = ["--re", "10", "--c1", "2", "--l", "24", "--ct", "10", "--rl", "1000", "--c2", "51"]
ALL_PARTS = "l=5%,c2=5%,re=1%,c1=5%,ct=10%,rl=1%"


def run(args, timeout=120):
    result = subprocess.run([RFSTAGE] + args, capture_output=True, timeout=timeout)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def verify(args):
    status, out, err = run(["verify", DEVICE] + STAGE + args)
    check(status == 0, "%s: status %d\n%s" % (args, status, err))
    return out


def expect_usage_error(args, mentions):
    status, out, err = run(args)
    check(status == 2 and out == "", "%s: status %d, expected 2\n%s" % (args, status, err))
    for word in mentions:
        check(word in err, "%s: the message does not mention %r:\n%s" % (args, word, err))


def case_formats():
    document = json.loads(verify(["--f0", "300", "--format", "json", "--tolerance", "l=5%", "--tune-ct", "8:12:1"]))
    check(list(document) == ["rfstage", "device", "stage", "f0_mhz", "band_mhz", "modes", "tolerance", "tuning"],
          "keys: %r" % list(document))
    check(document["stage"] == {"re_ohm": 10, "c1_pf": 2, "l_nh": 24, "ct_pf": 10, "rl_ohm": 1000, "c2_pf": 51},
          "stage: %r" % document["stage"])
    check(document["band_mhz"] == [15, 3000] and document["f0_mhz"] == 300, "band and f0")
    intended = [m for m in document["modes"] if m["intended"]]
    check(len(intended) == 1 and intended[0]["starts"] and abs(intended[0]["f_mhz"] - 302.35) < 0.01,
          "intended mode: %r" % intended)
    for mode in document["modes"]:
        check(mode["starts"] == (mode["loop_mag"] >= 1), "starts means |loop| >= 1")
        # The phase-slope Q is (f/2)|d arg loop/df| in radians.
        q = mode["f_mhz"] / 2 * abs(mode["phase_slope_deg_per_mhz"]) * math.pi / 180
        check(abs(q - mode["loaded_q"]) <= 1e-9 * q, "loaded_q %r from its slope %r" % (mode["loaded_q"], q))
    tolerance = document["tolerance"]
    check(tolerance["trials"] == 1000 and tolerance["seed"] == 1 and tolerance["distribution"] == "uniform"
          and tolerance["capture"] == 0.1, "trial settings: %r" % tolerance)
    check(tolerance["yield_low"] <= tolerance["yield"] <= tolerance["yield_high"], "Wilson interval")
    tuning = document["tuning"]
    check([row["ct_pf"] for row in tuning] == [8, 9, 10, 11, 12] and tuning[0]["kvco_mhz_per_pf"] is None,
          "tuning rows: %r" % tuning)
    for before, row in zip(tuning, tuning[1:]):
        # Followed in 1 pF steps the mode falls as CT rises, and kvco is its slope.
        check(row["starts"] and row["f_mhz"] < before["f_mhz"], "the followed mode: %r" % tuning)
        check(abs(row["kvco_mhz_per_pf"] - (row["f_mhz"] - before["f_mhz"])) < 1e-9, "kvco: %r" % row)
    check(abs(tuning[2]["f_mhz"] - intended[0]["f_mhz"]) < 1e-6, "CT 10 pF is the stage's own mode")
    rows = list(csv.DictReader(io.StringIO(verify(["--f0", "300", "--format", "csv"]))))
    check([float(r["f_mhz"]) for r in rows] == [m["f_mhz"] for m in document["modes"]], "CSV rows are the modes")
    check(list(rows[0]) == ["f_mhz", "loop_mag", "phase_slope_deg_per_mhz", "loaded_q", "starts", "intended"],
          "CSV header")
    table = verify(["--f0", "300", "--format", "table"])
    check("starts at 302.34703 MHz with margin |loop| 1.498; no spurious mode" in table, "verdict:\n" + table)
    # Without f0 nothing is intended.
    document = json.loads(verify(["--format", "json"]))
    check(document["f0_mhz"] is None and not any(m["intended"] for m in document["modes"]), "no f0")
    # A stage that does not start says so.
    status, out, _ = run(["verify", DEVICE, "--re", "10", "--c1", "2", "--l", "24", "--ct", "10", "--rl", "50",
                          "--c2", "51", "--f0", "300", "--format", "table"])
    check(status == 0 and "does not start" in out, "a stage that does not start:\n" + out)


def read_samples(path):
    with open(path) as f:
        return list(csv.DictReader(f))


def case_samples_read_back():
    with tempfile.TemporaryDirectory() as d:
        results = {}
        for jobs in ("1", "8"):
            path = os.path.join(d, "samples%s.csv" % jobs)
            out = verify(["--f0", "300", "--tolerance", ALL_PARTS, "--trials", "500", "--distribution", "normal",
                          "--seed", "7", "--capture", "0.05", "--samples", path, "--format", "json", "-j", jobs])
            with open(path) as f:
                results[jobs] = (f.read(), out)
        check(results["1"] == results["8"], "samples or results differ between -j 1 and -j 8")
        rows = list(csv.DictReader(io.StringIO(results["1"][0])))
        tolerance = json.loads(results["1"][1])["tolerance"]
        check(len(rows) == 500 and [int(r["trial"]) for r in rows] == list(range(500)), "every trial in order")
        nominal = {"re_ohm": 10, "c1_pf": 2, "l_nh": 24, "ct_pf": 10, "c2_pf": 51, "rl_ohm": 1000}
        spread = {"re_ohm": 0.01, "c1_pf": 0.05, "l_nh": 0.05, "ct_pf": 0.1, "c2_pf": 0.05, "rl_ohm": 0.01}
        for row in rows:
            for part, value in nominal.items():
                check(abs(float(row[part]) / value - 1) <= spread[part] + 1e-12, "%s outside its band: %r" % (part, row))
        starting = [r for r in rows if r["starts"] == "true"]
        check(all(r["f_osc_mhz"] == "" and r["loop_mag"] == "" for r in rows if r["starts"] == "false"),
              "a trial that does not start has no f_osc")
        check(tolerance["yield"] == len(starting) / 500, "yield %r from %d samples" % (tolerance["yield"], len(starting)))
        window = (300 / 1.05, 300 * 1.05)
        check(all(window[0] <= float(r["f_osc_mhz"]) <= window[1] and float(r["loop_mag"]) >= 1 for r in starting),
              "a starting trial's mode lies in the capture window")
        f = sorted(float(r["f_osc_mhz"]) for r in starting)
        if f:
            position = (len(f) - 1) * 0.5
            low = int(math.floor(position))
            median = f[low] + (f[min(low + 1, len(f) - 1)] - f[low]) * (position - low)
            check(abs(median - tolerance["f_osc_p50_mhz"]) <= 1e-9 * median, "median f_osc")
        # The normal draws (sigma 1/3 of the tolerance, cut at 1) are inside
        # their band and mostly near the middle.
        u = [(float(r["l_nh"]) / 24 - 1) / 0.05 for r in rows]
        check(sum(abs(x) < 1 / 3 for x in u) > 0.55 * len(u), "normal draws: %r" % u[:10])


def case_design_point_verified():
    # The design's own values, as design prints them, verified at margin 1.5:
    # the mode at its frequency with |loop| 1.5.
    status, out, _ = run(["design", DEVICE, "--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2", "--ct", "10",
                          "--freq", "300", "--margin", "1.5", "--format", "csv", "--columns", "l_nh,c2_pf"])
    check(status == 0, "design")
    row = list(csv.DictReader(io.StringIO(out)))[0]
    document = json.loads(verify_stage(row["l_nh"], row["c2_pf"], ["--f0", "300", "--format", "json"]))
    intended = [m for m in document["modes"] if m["intended"]][0]
    check(abs(intended["f_mhz"] - 300) <= 1e-6 * 300 and abs(intended["loop_mag"] - 1.5) < 1e-9, "%r" % intended)


def verify_stage(l_nh, c2_pf, args):
    status, out, err = run(["verify", DEVICE, "--re", "10", "--c1", "2", "--l", l_nh, "--ct", "10", "--rl", "1000",
                            "--c2", c2_pf] + args)
    check(status == 0, err)
    return out


def case_usage_errors():
    base = ["verify", DEVICE] + STAGE
    expect_usage_error(base + ["--tolerance", "l=5%"], ["--tolerance needs --f0"])
    expect_usage_error(base + ["--tune-ct", "1,2"], ["--tune-ct needs --f0"])
    expect_usage_error(base + ["--f0", "300", "--samples", "x.csv"], ["--samples", "--tolerance is not given"])
    expect_usage_error(base + ["--f0", "300", "--tolerance", "q=5%"], ["'q' is not a part"])
    expect_usage_error(base + ["--f0", "300", "--tolerance", "cl=5%"], ["did you mean c1?"])
    expect_usage_error(base + ["--f0", "300", "--tolerance", "l=5%,l=1%"], ["l is given twice"])
    expect_usage_error(base + ["--f0", "300", "--tolerance", "l=-5%"], ["not a fraction"])
    expect_usage_error(base + ["--f0", "5000"], ["--f0", "outside the band"])
    expect_usage_error(["verify", DEVICE, "--re", "10", "--c1", "2", "--l", "24", "--rl", "1000"], ["--c2", "required"])
    expect_usage_error(["verify", DEVICE, "--re", "1,2"] + STAGE[2:], ["--re", "2 values"])
    # A negative part in the words design uses for it.
    expect_usage_error(["verify", DEVICE, "--re=-1"] + STAGE[2:],
                       ["--re: -1 ohm is negative", "the emitter resistor RE is a part value of 0 or more"])
    expect_usage_error(base + ["--f0", "300", "--tune-ct", "4,-1"], ["--tune-ct: -1 pF is negative"])
    expect_usage_error(base + ["--chart", "x.png"], ["--chart", ".png"])
    expect_usage_error(base + ["--f0", "300", "--tolerance", "l=5%", "--distribution", "gauss"], ["'gauss'"])
    expect_usage_error(base + ["--f00", "300"], ["did you mean --f0?"])
    expect_usage_error(["verfy", DEVICE] + STAGE, ["did you mean rfstage verify?"])
    status, out, _ = run(["verify", "--help"])
    check(status == 0 and "Usage: rfstage verify" in out and "--tolerance" in out, "verify --help")


def case_chart_renders():
    """The chart of trials and tuning is SVG that rsvg-convert renders without a complaint."""
    if subprocess.run(["sh", "-c", "command -v rsvg-convert"], capture_output=True).returncode != 0:
        raise Skipped("rsvg-convert is missing")
    with tempfile.TemporaryDirectory() as d:
        chart = os.path.join(d, "verify.svg")
        verify(["--f0", "300", "--tolerance", ALL_PARTS, "--tune-ct", "4:16:1", "-o", os.devnull, "--chart", chart])
        done = subprocess.run(["rsvg-convert", "--format=png", "--output", os.path.join(d, "verify.png"), chart],
                              capture_output=True)
        check(done.returncode == 0 and done.stderr == b"", "rsvg-convert: %r" % done.stderr)
        check(os.path.getsize(os.path.join(d, "verify.png")) > 10000, "an empty picture")
        with open(chart) as f:
            svg = f.read()
        check("starts at 302.34703 MHz" in svg and "yield 100" in svg, "verdict and yield in the chart")


def case_interrupt_leaves_no_file():
    with tempfile.TemporaryDirectory() as d:
        samples = os.path.join(d, "samples.csv")
        process = subprocess.Popen([RFSTAGE, "verify", DEVICE] + STAGE + ["--f0", "300", "--tolerance", ALL_PARTS,
                                   "--trials", "5000000", "--samples", samples, "-o", os.path.join(d, "r.json"),
                                   "-j", "2"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(1.0)
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=60)
        check(process.returncode == 130, "status %d: %s" % (process.returncode, err.decode()))
        check(os.listdir(d) == [], "files left: %r" % os.listdir(d))


if __name__ == "__main__":
    sys.exit(run_case(globals(), with_example_device(globals())))
