#!/usr/bin/python3
"""The exports of rfstage design as a process: --s2p read by scikit-rf, the
chart of a real run parsed as XML and rendered, the report in a headless
Chromium, and their usage errors. Cases that need a tool that is missing
skip (77). Pictures stay in OUTPUT_DIR for a person to look at.

usage: export_cases.py RFSTAGE SOURCE_DIR OUTPUT_DIR CASE
"""

import csv
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from case_runner import Skipped, check, run_case  # noqa: E402

RFSTAGE = ""
SOURCE = ""
OUTPUT = ""
DEVICE = ""
DESIGN = ["--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2"]
SVG = "{http://www.w3.org/2000/svg}"


def run(args, cwd=None):
    result = subprocess.run([RFSTAGE] + args, capture_output=True, timeout=120, cwd=cwd)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def run_ok(args, cwd=None):
    status, out, err = run(args, cwd)
    check(status == 0, "%s: status %d\n%s" % (args, status, err))
    return out


def fixture(name):
    return os.path.join(SOURCE, "cli", "tests", "fixtures", name)


def csv_rows(path):
    with open(path) as file:
        return list(csv.DictReader(file))


def expect_usage_error(args, mentions):
    status, out, err = run(args)
    check(status == 2, "%s: status %d, expected 2 (usage)\n%s" % (args, status, err))
    check(out == "", "%s: wrote to standard output on a usage error" % args)
    for word in mentions:
        check(word in err, "%s: the message does not mention %r:\n%s" % (args, word, err))


def case_usage_errors():
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out.s2p")
        svg = os.path.join(d, "chart.svg")
        base = ["design", DEVICE, "-q", "-o", os.path.join(d, "r.csv")]
        expect_usage_error(base + ["--lmax", "500", "--rl", "1000", "--re", "0:20:5", "--c1", "2", "--s2p", out],
                           ["--s2p", "--re gives 5 values", "exactly one value"])
        expect_usage_error(base + ["--lmax", "500", "--rl", "1000", "--re", "1", "--c1", "1,2", "--s2p", out],
                           ["--c1 2"])
        expect_usage_error(base + DESIGN + ["--s2p", "-"], ["--s2p needs a file name"])
        expect_usage_error(base + DESIGN + ["--s2p", DEVICE], ["is the device file"])
        expect_usage_error(base + DESIGN + ["--chart", os.path.join(d, "r.csv")], ["also the results file"])
        expect_usage_error(base + DESIGN + ["--chart", svg, "--report", svg], ["--report and --chart"])
        expect_usage_error(base + DESIGN + ["--chart-point", "3"], ["--chart-point", "neither"])
        expect_usage_error(base + DESIGN + ["--chart", svg, "--chart-point", "200"],
                           ["--chart-point 200", "200 points"])
        expect_usage_error(base + DESIGN + ["--chart", svg, "--chart-point", "x"], ["--chart-point"])
        expect_usage_error(base + DESIGN + ["--chart", svg, "--chart-point", "-1"], ["cannot be negative"])
        expect_usage_error(base + DESIGN + ["--s2p", out, "--freq", "100,200,100"], ["100 MHz comes twice"])
        expect_usage_error(["design", DEVICE, "--lmax", "500", "--rl", "1000", "--re", "0:1000:1", "--c1", "0:99:1",
                            "--freq", "500", "--report", os.path.join(d, "r.html")],
                           ["--report", "100100 points", "100000"])
        check(sorted(os.listdir(d)) == [], "a usage error left files: %r" % os.listdir(d))


def case_export_not_written():
    """No frequency has S': no file (and no temporary), exit status 3; the
    results themselves are complete."""
    with tempfile.TemporaryDirectory() as d:
        device = os.path.join(d, "fault.s2p")
        with open(device, "w") as f:
            f.write("# MHZ S MA R 50\n100 0.6 -120 0 0 0.05 40 0.5 -30\n")
        # The classic model faults on S21 = 0 before it shows S'.
        status, _, err = run(["design", device, "--model", "classic", "--lmax", "500", "--rl", "1000", "--re", "10",
                              "--c1", "0", "-o", os.path.join(d, "r.csv"), "--s2p", os.path.join(d, "stage.s2p")])
        check(status == 3, "status %d, expected 3\n%s" % (status, err))
        check("no frequency of the run has S'" in err and "100 MHz left out" in err, err)
        check(sorted(os.listdir(d)) == ["fault.s2p", "r.csv"], "files: %r" % os.listdir(d))


def case_pipe_is_written_not_replaced():
    """A FIFO (like /dev/null) named for the results or an export is written
    to, not replaced by a renamed temporary file."""
    import stat
    import threading
    with tempfile.TemporaryDirectory() as d:
        pipes = {name: os.path.join(d, name) for name in ("results", "chart")}
        received = {}
        for path in pipes.values():
            os.mkfifo(path)

        def drain(name, path):
            with open(path, "rb") as f:
                received[name] = f.read()
        readers = [threading.Thread(target=drain, args=item, daemon=True) for item in pipes.items()]
        for reader in readers:
            reader.start()
        run_ok(["design", DEVICE, "-q", "-o", pipes["results"], "--format", "csv", "--chart", pipes["chart"]] + DESIGN)
        for reader in readers:
            reader.join(30)
        for name, path in pipes.items():
            check(stat.S_ISFIFO(os.stat(path).st_mode), "%s is still a FIFO" % name)
        check(received.get("results", b"").startswith(b"freq_mhz,") and received.get("chart", b"").startswith(b"<"),
              "the pipes got the results and the chart")
        check(sorted(os.listdir(d)) == ["chart", "results"], "files left: %r" % os.listdir(d))


def import_skrf():
    try:
        import numpy as np
        np.complex = complex
        np.float = float
        np.int = int
        import skrf
        from skrf.io.touchstone import Touchstone
    except ImportError as error:
        raise Skipped("scikit-rf is not installed (Debian python3-scikit-rf): %s" % error)
    return np, skrf, Touchstone


def case_s2p_read_by_scikit_rf():
    np, skrf, Touchstone = import_skrf()
    for device, extra in [(DEVICE, []), (DEVICE, ["--freq", "15:3000:7.5"]),
                          (fixture("v2_75ohm_noise.s2p"), []), (fixture("v1_noise.s2p"), [])]:
        with tempfile.TemporaryDirectory() as d:
            results, stage = os.path.join(d, "r.csv"), os.path.join(d, "stage.s2p")
            run_ok(["design", device, "-q", "-o", results, "--s2p", stage] + DESIGN + extra)
            rows = csv_rows(results)
            raw = Touchstone(stage).get_sparameter_data("orig")
            check(len(raw["frequency"]) == len(rows), "%s: %d records, %d points" % (device, len(raw["frequency"]),
                                                                                     len(rows)))
            single = np.float32
            check(list(raw["frequency"].astype(single)) == [single(r["freq_mhz"]) for r in rows],
                  "%s: frequencies" % device)
            for name in ("s11", "s12", "s21", "s22"):
                for part, key in (("M", "mag"), ("A", "deg")):
                    got = raw[name.upper() + part].astype(single)
                    want = np.array([single(r[name + "_" + key]) for r in rows])
                    check((got == want).all(), "%s: %s_%s differs at %s" % (device, name, key,
                                                                           np.nonzero(got != want)[0][:5]))
            # The network as a simulator sees it: S21' in its place, at 50 ohms.
            network = skrf.Network(stage)
            check(np.allclose(network.z0, 50), "reference 50 ohms")
            s21 = np.array([float(r["s21_mag"]) * np.exp(1j * np.radians(float(r["s21_deg"]))) for r in rows])
            check(np.allclose(network.s[:, 1, 0], s21, rtol=1e-6, atol=0), "%s: S21' in place" % device)
            check(np.allclose(network.f, [float(r["freq_mhz"]) * 1e6 for r in rows], rtol=1e-9), "frequencies in Hz")


def unit_circle(root):
    circle = root.find(".//%scircle[@id='rfstage-unit-circle']" % SVG)
    return float(circle.get("cx")), float(circle.get("cy")), float(circle.get("r"))


def markers(root):
    """{(kind, point index): (x, y)} of the chart's markers."""
    found = {}
    group = root.find(".//%sg[@id='rfstage-markers']" % SVG)
    for marker in group.iter(SVG + "g"):
        kind = re.search(r"\bm-([a-z0-9-]+)", marker.get("class", ""))
        if kind is None or marker.get("data-point") is None:
            continue
        x, y = re.match(r"translate\(([-\d.]+) ([-\d.]+)\)", marker.get("transform")).groups()
        found[(kind.group(1), int(marker.get("data-point")))] = (float(x), float(y))
    return found


def check_markers_land(root, rows, first_index, what):
    cx, cy, r = unit_circle(root)
    placed = markers(root)
    oscillating = [i for i, row in enumerate(rows) if row["outcome"] == "oscillates"]
    for kind, column in (("load", "gamma_load"), ("input", "gamma_input"), ("s22-prime", "s22_prime")):
        indices = sorted(i for (k, i) in placed if k == kind)
        check(indices == [first_index + i for i in oscillating],
              "%s: %s markers at exactly the oscillating points" % (what, kind))
        for i in oscillating:
            magnitude, degrees = float(rows[i][column + "_mag"]), float(rows[i][column + "_deg"])
            x = cx + r * magnitude * math.cos(math.radians(degrees))
            y = cy - r * magnitude * math.sin(math.radians(degrees))
            px, py = placed[(kind, first_index + i)]
            check(abs(px - x) < 0.02 and abs(py - y) < 0.02,
                  "%s: %s marker of point %d at (%g, %g), expected (%g, %g)" % (what, kind, i, px, py, x, y))
    return len(oscillating)


def render(svg, png):
    rsvg = shutil.which("rsvg-convert")
    if rsvg is None:
        return False
    result = subprocess.run([rsvg, "--format=png", "--output", png, svg], capture_output=True, text=True)
    check(result.returncode == 0 and not result.stderr.strip(), "rsvg-convert %s: %s" % (svg, result.stderr))
    with open(png, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "%s is a PNG" % png)
    return True


def case_chart_of_a_run():
    """The charts to look at: the example device, a 400-point 3 GHz sweep
    and the 75-ohm version 2 file; each parses, its markers land on the
    results' values, and it renders."""
    os.makedirs(OUTPUT, exist_ok=True)
    rendered = 0
    for name, device, extra in [("example", DEVICE, []), ("sweep_400", DEVICE, ["--freq", "15:3000:7.5"]),
                                ("v2_75ohm", fixture("v2_75ohm_noise.s2p"), [])]:
        results, svg = os.path.join(OUTPUT, name + ".csv"), os.path.join(OUTPUT, name + ".svg")
        run_ok(["design", device, "-q", "-o", results, "--chart", svg] + DESIGN + extra)
        rows = csv_rows(results)
        with open(svg, "rb") as f:
            root = ElementTree.fromstring(f.read())
        title = "".join(root.find(".//%stext[@class='title']" % SVG).itertext())
        check(os.path.basename(device) in title, "%s: the title names the device: %r" % (name, title))
        subtitle = "".join(root.find(".//%stext[@class='subtitle']" % SVG).itertext())
        check("RE 10 ohm" in subtitle and "C1 2 pF" in subtitle and "LMAX 500 nH" in subtitle, subtitle)
        check(check_markers_land(root, rows, 0, name) > 10, "%s: oscillating points drawn" % name)
        rendered += render(svg, svg[:-4] + ".png")
    print("charts and PNGs in", OUTPUT)
    if rendered == 0:
        raise Skipped("rsvg-convert is not installed (Debian librsvg2-bin): the charts were checked but not rendered")


def case_chart_point_chooses_the_design():
    with tempfile.TemporaryDirectory() as d:
        results, svg = os.path.join(d, "r.csv"), os.path.join(d, "chart.svg")
        grid = ["--lmax", "500", "--rl", "1000", "--re", "0,10", "--c1", "0,2", "--freq", "100:1000:50"]
        run_ok(["design", DEVICE, "-q", "-o", results, "--chart", svg, "--chart-point", "45"] + grid)
        rows = csv_rows(results)
        # 19 frequencies a design: point 45 is in the third design (RE 10, C1 0).
        design = rows[38:57]
        check({(r["re_ohm"], r["c1_pf"]) for r in design} == {("10", "0")}, "the third design")
        with open(svg, "rb") as f:
            root = ElementTree.fromstring(f.read())
        subtitle = "".join(root.find(".//%stext[@class='subtitle']" % SVG).itertext())
        check("RE 10 ohm" in subtitle and "C1 0 pF" in subtitle, subtitle)
        check_markers_land(root, design, 38, "--chart-point 45")
        run_ok(["design", DEVICE, "-q", "-o", results, "--chart", svg] + grid)
        with open(svg, "rb") as f:
            subtitle = "".join(ElementTree.fromstring(f.read()).find(".//%stext[@class='subtitle']" % SVG).itertext())
        check("RE 0 ohm" in subtitle and "C1 0 pF" in subtitle, "the first design by default: " + subtitle)


def embedded_points(path):
    with open(path, encoding="utf-8") as f:
        page = f.read()
    start = page.index('id="points-data">') + len('id="points-data">')
    return json.loads(page[start:page.index("</script>", start)])


def report_of_a_run(d, device=None):
    report, results = os.path.join(d, "report.html"), os.path.join(d, "results.json")
    grid = ["--lmax", "500", "--rl", "1000", "--re", "5,10", "--c1", "2", "--freq", "100:2900:100"]
    run_ok(["design", device or DEVICE, "-q", "-o", results, "--report", report, "--chart-point", "40"] + grid)
    with open(results) as f:
        points = json.load(f)["points"]
    return report, points


def case_report_holds_the_run():
    with tempfile.TemporaryDirectory() as d:
        report, points = report_of_a_run(d, fixture("v2_75ohm_noise.s2p"))
        check(embedded_points(report) == points, "the report's points are the JSON output's points")
        with open(report, encoding="utf-8") as f:
            page = f.read()
        check("<pre class=\"command-line\">rfstage design " in page and "--chart-point 40" in page,
              "the command line is shown")
        check("[Version] 2.0" not in page and "# GHz S RI R 75" in page and "referred to 75 ohms" in page,
              "the device header: its comments and option line")
        check(page.count('class="marker m-load"') > 0 and 'data-point="40"' in page, "the chart of the second design")
        check("http://" not in page.replace("http://www.w3.org/", "") and "src=" not in page, "nothing external")


def case_report_in_chromium():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        raise Skipped("chromium is not installed")
    sys.path.insert(0, os.path.join(SOURCE, "chart", "tests"))
    from report_browser_test import Browser, row_count
    os.makedirs(OUTPUT, exist_ok=True)
    report, points = report_of_a_run(OUTPUT)
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(chromium, profile)
        try:
            browser.open("file://" + os.path.abspath(report))
            check(browser.problems() == [], "console errors: %s" % browser.problems())
            check(row_count(browser) == len(points), "the table holds all %d points" % len(points))
            first = browser.evaluate("[...document.querySelectorAll('#points tbody tr')][7].cells[1].textContent")
            check(first == str(points[7]["freq_mhz"]), "row 7 shows point 7's frequency: %r" % first)
            browser.screenshot(os.path.join(OUTPUT, "report_top.png"))
            check(browser.problems() == [], "console errors: %s" % browser.problems())
        finally:
            browser.close()
    print("screenshot in", OUTPUT)


def configure(rfstage, source, output):
    global RFSTAGE, SOURCE, OUTPUT, DEVICE
    RFSTAGE, SOURCE, OUTPUT = rfstage, source, output
    DEVICE = os.path.join(SOURCE, "examples", "bjt-hybrid-pi.s2p")


if __name__ == "__main__":
    sys.exit(run_case(globals(), configure))
