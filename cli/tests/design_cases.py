#!/usr/bin/python3
"""rfstage design as a process: options and exit statuses, files complete or
absent, the CSV, JSON and table outputs, threads and interrupts.

usage: design_cases.py RFSTAGE SOURCE_DIR CASE
"""

import csv
import io
import json
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from case_runner import Skipped, check, run_case, with_example_device  # noqa: E402

RFSTAGE = ""
DEVICE = ""

HEADER = ("freq_mhz,lmax_nh,ct_pf,rl_ohm,re_ohm,c1_pf,k,s11_mag,s11_deg,s12_mag,s12_deg,s21_mag,s21_deg,"
          "s22_mag,s22_deg,outcome,l_nh,gamma_load_mag,gamma_load_deg,c2_pf,gamma_input_mag,gamma_input_deg,"
          "s22_prime_mag,s22_prime_deg,error")
EXTRA_COLUMNS = ["interpolated", "mu", "mu_prime", "delta_mag", "model", "cb_epsilon", "cb_delta",
                 "first_order_unreliable"]
TEXT_COLUMNS = {"outcome", "error", "model", "series"}
BOOLEAN_COLUMNS = {"interpolated", "first_order_unreliable", "grid_stepped_over", "above_lmax", "series_oscillates"}
INPUT_COLUMNS = ["freq_mhz", "lmax_nh", "ct_pf", "rl_ohm", "re_ohm", "c1_pf"]
S_PRIME_COLUMNS = ["s11_mag", "s11_deg", "s12_mag", "s12_deg", "s21_mag", "s21_deg", "s22_mag", "s22_deg"]
WORKED_EXAMPLE = "# MHZ S MA R 50\n500 0.6 -120 4.0 100 0.05 40 0.5 -30\n"
DESIGN = ["--lmax", "500", "--rl", "1000", "--re", "0:20:5", "--c1", "0,2,5"]
# About 200 000 points a frequency: slow enough to interrupt, and to show
# progress on one thread at a single frequency.
SLOW_DESIGN = ["--lmax", "500", "--ct", "1", "--rl", "1000", "--re", "0:20:0.01", "--c1", "0:10:0.1"]


def run(args, stdin=None, input_bytes=None, timeout=120):
    result = subprocess.run([RFSTAGE] + args, stdin=stdin, input=input_bytes, capture_output=True,
                            timeout=timeout)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def expect_usage_error(args, mentions):
    status, out, err = run(args)
    check(status == 2, "%s: status %d, expected 2 (usage)\n%s" % (args, status, err))
    check(out == "", "%s: wrote to standard output on a usage error" % args)
    for word in mentions:
        check(word in err, "%s: the message does not mention %r:\n%s" % (args, word, err))
    check("--help" in err, "%s: no hint on standard error:\n%s" % (args, err))


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as file:
        file.write(text)
    return path


def csv_rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def case_help_and_version():
    status, out, _ = run(["--help"])
    check(status == 0 and "design" in out, "rfstage --help")
    status, out, _ = run(["design", "--help"])
    check(status == 0 and "Usage: rfstage design" in out and "--lmax" in out and "START:STOP:STEP" in out,
          "rfstage design --help:\n" + out)
    status, out, _ = run(["--version"])
    check(status == 0 and out.startswith("rfstage ") and out.strip().split()[1][0].isdigit(),
          "rfstage --version: " + out)


def case_usage_errors():
    expect_usage_error(["design", DEVICE] + DESIGN + ["--bogus"], ["--bogus"])
    expect_usage_error(["design", DEVICE, "--lmax", "500", "--re", "1", "--c1", "1"], ["--rl"])
    expect_usage_error(["design", "--lmax", "500", "--rl", "1", "--re", "1", "--c1", "1"], ["DEVICE"])
    expect_usage_error(["frobnicate"], ["frobnicate"])
    expect_usage_error(["design", DEVICE] + DESIGN + ["--format", "xml"], ["xml"])
    expect_usage_error(["design", DEVICE] + DESIGN + ["-j", "0"], ["-j"])


def case_bad_values():
    base = ["design", DEVICE, "--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2"]
    for option, text, words in [("--re", "1,,2", ["--re", "empty item"]),
                                ("--c1", "abc", ["--c1", "'abc' is not a number"]),
                                ("--lmax", "5:1:1", ["--lmax", "no values"]),
                                ("--rl", "1:2", ["--rl", "START:STOP:STEP"]),
                                ("--ct", "1e39", ["--ct", "beyond the single-precision range"]),
                                ("--freq", "100:200:0", ["--freq", "step"])]:
        args = list(base)
        if option in args:
            args[args.index(option) + 1] = text
        else:
            args += [option, text]
        expect_usage_error(args, words)


def case_freq_outside_the_file():
    base = ["design", DEVICE] + DESIGN
    expect_usage_error(base + ["--freq", "10"], ["--freq", "outside", "15 to 3000 MHz"])
    expect_usage_error(base + ["--freq", "100,3000.5"], ["3000.5"])
    status, out, _ = run(base + ["--freq", "3000,15,1000.5"])
    check(status == 0, "--freq at the ends of the file")
    rows = csv_rows(out)
    check([r["freq_mhz"] for r in rows[:3]] == ["3000", "15", "1000.5"], "frequencies in the order asked")
    check([r["interpolated"] for r in rows[:3]] == ["false", "false", "true"], "interpolated flags")


def case_output_is_the_device():
    with tempfile.TemporaryDirectory() as directory:
        device = write(directory, "device.s2p", WORKED_EXAMPLE)
        link = os.path.join(directory, "link.s2p")
        os.link(device, link)
        for output in [device, os.path.join(directory, ".", "device.s2p"), link]:
            expect_usage_error(["design", device] + DESIGN + ["-o", output], ["device file"])
        with open(device) as file:
            check(file.read() == WORKED_EXAMPLE, "the device file was changed")


def case_unreadable_device():
    with tempfile.TemporaryDirectory() as directory:
        missing = os.path.join(directory, "missing.s2p")
        status, out, err = run(["design", missing] + DESIGN)
        check(status == 1 and out == "" and missing in err, "missing device: %d %r %r" % (status, out, err))
        bad = write(directory, "bad.s2p", "# MHZ S MA R 50\n500 0.6 -120 4.0 100 0.05 forty 0.5 -30\n")
        status, out, err = run(["design", bad] + DESIGN)
        check(status == 1 and out == "" and bad + ":2:" in err, "invalid device: %d %r %r" % (status, out, err))
        check(not os.listdir(directory) or sorted(os.listdir(directory)) == ["bad.s2p"], "files left behind")
        # -o is not even created when the device is bad.
        results = os.path.join(directory, "results.csv")
        status, _, _ = run(["design", bad] + DESIGN + ["-o", results])
        check(status == 1 and sorted(os.listdir(directory)) == ["bad.s2p"], "a results file for a bad device")


def case_device_from_standard_input():
    with open(DEVICE, "rb") as file:
        status, from_stdin, _ = run(["design", "-"] + DESIGN, stdin=file)
    status_file, from_file, _ = run(["design", DEVICE] + DESIGN)
    check(status == 0 and status_file == 0 and from_stdin == from_file, "- reads the device from standard input")
    status, out, _ = run(["design", "-", "--format", "json"] + DESIGN, input_bytes=WORKED_EXAMPLE.encode())
    check(status == 0 and json.loads(out)["device"] == "-", "device - in the JSON document")


def case_csv_header_and_cells():
    with tempfile.TemporaryDirectory() as directory:
        # FREQ 0 faults in the search once RE and C1 give a K the search
        # needs; 500 MHz is the worked example.
        device = write(directory, "d.s2p", "# MHZ S MA R 50\n0 0.6 -120 4.0 100 0.001 40 0.5 -30\n"
                       "500 0.6 -120 4.0 100 0.05 40 0.5 -30\n")
        status, out, _ = run(["design", device, "--model", "classic", "--lmax", "300,10", "--ct", "1", "--rl",
                              "1000", "--re", "10", "--c1", "2"])
    check(status == 0, "status %d" % status)
    lines = out.split("\n")
    check(lines[0] == HEADER + "," + ",".join(EXTRA_COLUMNS), "CSV header:\n" + lines[0])
    rows = csv_rows(out)
    check(len(rows) == 4, "one row a point")
    for row in rows:
        for column in INPUT_COLUMNS + ["outcome", "interpolated"]:
            check(row[column] != "", "input column %s empty" % column)
    fault, example, _, short = rows
    check(fault["outcome"] == "error" and fault["error"] == "REAL divide by zero (2100)", "fault row: %r" % fault)
    check(fault["k"] != "" and fault["l_nh"] == "" and fault["c2_pf"] == "", "a fault keeps what was shown")
    check(example["outcome"] == "oscillates" and example["l_nh"] == "23" and example["error"] == "", "worked example")
    check("%.7g" % float(example["k"]) == "-0.1087376", "K of the worked example: " + example["k"])
    check("%.7g" % float(example["c2_pf"]) == "51.76135", "C2 of the worked example: " + example["c2_pf"])
    check(short["outcome"] == "no_inductor" and short["l_nh"] == "" and short["c2_pf"] == "", "no inductor row")
    check(all(short[c] != "" for c in S_PRIME_COLUMNS), "S' shown before the search")


def case_json_document():
    status, out, _ = run(["design", DEVICE, "--model", "classic", "--format", "json", "--freq", "500,512.5"] + DESIGN)
    check(status == 0, "status")
    document = json.loads(out)
    check(list(document.keys()) == ["rfstage", "device", "points"], "top-level keys: %r" % list(document))
    check(document["device"] == DEVICE and isinstance(document["rfstage"], str), "rfstage and device")
    _, csv_out, _ = run(["design", DEVICE, "--model", "classic", "--format", "csv", "--freq", "500,512.5"] + DESIGN)
    rows = csv_rows(csv_out)
    columns = HEADER.split(",") + EXTRA_COLUMNS
    check(len(document["points"]) == len(rows) == 5 * 3 * 2, "one object a point")
    for point, row in zip(document["points"], rows):
        check(list(point.keys()) == columns, "point keys: %r" % list(point))
        for column in columns:
            value, cell = point[column], row[column]
            if cell == "":
                check(value is None, "%s: null expected, got %r" % (column, value))
            elif column in TEXT_COLUMNS:
                check(value == cell, column)
            elif column in BOOLEAN_COLUMNS:
                check(value == (cell == "true"), column)
            else:
                check(isinstance(value, (int, float)) and float(cell) == value, "%s: %r vs %r" % (column, value, cell))


def run_on_terminal(args, stdout_terminal, stderr_terminal, timeout=60):
    """rfstage with standard output and/or error on a pseudo-terminal."""
    master, slave = pty.openpty()
    # Files rather than pipes: a pipe that nobody reads while the terminal is
    # read would fill up and stop the process.
    out_file, err_file = tempfile.TemporaryFile(), tempfile.TemporaryFile()
    process = subprocess.Popen([RFSTAGE] + args, stdin=subprocess.DEVNULL,
                               stdout=slave if stdout_terminal else out_file,
                               stderr=slave if stderr_terminal else err_file)
    os.close(slave)
    terminal = b""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            terminal += chunk
        elif process.poll() is not None:
            break
    process.wait(timeout=timeout)
    os.close(master)
    out_file.seek(0)
    err_file.seek(0)
    out, err = out_file.read(), err_file.read()
    return process.returncode, terminal.decode(errors="replace"), out.decode(), err.decode()


def case_table_for_a_person():
    status, terminal, _, err = run_on_terminal(["design", DEVICE, "--freq", "150:300:15"] + DESIGN, True, False)
    check(status == 0 and err == "", "table run: %d %r" % (status, err))
    lines = terminal.replace("\r\n", "\n").split("\n")
    heading = next(i for i, line in enumerate(lines) if "OUTCOME" in line)
    check("every point: LMAX 500 nH, CT 0 pF, RL 1000 ohm" in lines[0], "fixed values above the table:\n" + lines[0])
    body = [line for line in lines[heading + 1:] if line]
    check(len(body) == 11 * 5 * 3, "one line a point")
    column = lines[heading].index("  OUTCOME")
    for line in body:
        check(line[column:column + 2] == "  " and line[column + 2] != " ", "outcome column misaligned:\n" + line)
    words = {line[column + 2:] for line in body}
    check("oscillates" in words and "no inductor within LMAX" in words, "outcomes in words: %r" % words)
    status, out, _ = run(["design", DEVICE, "--freq", "150"] + DESIGN)
    check(out.startswith(HEADER), "CSV when standard output is not a terminal")


def case_progress_only_on_a_terminal():
    with tempfile.TemporaryDirectory() as directory:
        # The results go to a file: nobody reads a pipe while the terminal is.
        results = os.path.join(directory, "results.csv")
        args = ["design", DEVICE, "--freq", "2000"] + SLOW_DESIGN + ["-j", "1", "-o", results]
        status, terminal, out, _ = run_on_terminal(args, False, True)
        check(status == 0 and "points/s" in terminal and "left" in terminal,
              "no progress on a terminal: %r" % terminal)
        with open(results) as file:
            check(file.read(len(HEADER)) == HEADER, "results in the file")
        status, terminal, _, _ = run_on_terminal(args + ["--quiet"], False, True)
        check(status == 0 and terminal == "", "progress despite --quiet: %r" % terminal)
        status, _, err = run(args)
        check(status == 0 and err == "", "progress on a pipe: %r" % err)


def case_same_output_for_every_thread_count():
    grid = ["design", DEVICE, "--lmax", "100,300,1000", "--rl", "50,100,1000", "--re", "0:20:5", "--c1", "0,1,2,5"]
    outputs = {}
    for jobs in ["1", "3", "8"]:
        for form in ["csv", "json"]:
            status, out, _ = run(grid + ["-j", jobs, "--format", form])
            check(status == 0, "-j %s" % jobs)
            outputs.setdefault(form, set()).add(out)
    check(all(len(texts) == 1 for texts in outputs.values()), "output depends on the number of threads")
    check(len(next(iter(outputs["csv"])).splitlines()) == 1 + 200 * 3 * 3 * 5 * 4, "row count")


def temporary_files(directory):
    return [name for name in os.listdir(directory) if name.startswith(".")]


def case_interrupt_leaves_no_file():
    with tempfile.TemporaryDirectory() as directory:
        results = os.path.join(directory, "results.csv")
        old = write(directory, "old.csv", "an earlier complete file\n")
        # Every signal that ends a process by default: a request to end stops
        # the run cleanly; a fault or SIGQUIT ends it at once, by the signal.
        requests = [signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
                    signal.SIGVTALRM, signal.SIGXCPU, signal.SIGRTMIN + 3]
        cases = [([signal.SIGINT], results), ([signal.SIGINT, signal.SIGINT], results), ([signal.SIGINT], old),
                 ([signal.SIGQUIT], results), ([signal.SIGSEGV], results), ([signal.SIGABRT], results)]
        cases += [([number], results) for number in requests]
        for signals, target in cases:
            process = subprocess.Popen([RFSTAGE, "design", DEVICE] + SLOW_DESIGN + ["-j", "2", "-o", target],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.time() + 20
            while not temporary_files(directory) and time.time() < deadline:
                time.sleep(0.01)
            check(temporary_files(directory), "no temporary file appeared")
            time.sleep(0.3)
            for number in signals:
                process.send_signal(number)
                time.sleep(0.05)
            out, err = process.communicate(timeout=30)
            # One signal: a clean stop with status 128 + signal; a second one
            # that comes before the stop is complete kills the process, and so
            # does a fault or SIGQUIT.
            faults = (signal.SIGQUIT, signal.SIGSEGV, signal.SIGABRT)
            expected = ([-signals[0]] if signals[0] in faults else
                        [128 + signals[0]] + ([-signals[0]] if len(signals) > 1 else []))
            check(process.returncode in expected, "status %d after %r" % (process.returncode, signals))
            check(out == b"", "standard output used")
            left = sorted(os.listdir(directory))
            check(left == ["old.csv"], "files left after %r: %r" % (signals, left))
            with open(old) as file:
                check(file.read() == "an earlier complete file\n", "an existing file was touched")


def case_output_not_writable():
    status, out, err = run(["design", DEVICE] + DESIGN + ["-o", "/nonexistent-directory/results.csv"])
    check(status == 3 and "/nonexistent-directory/results.csv" in err, "unwritable file: %d %r" % (status, err))
    with open("/dev/full", "w") as full:
        result = subprocess.run([RFSTAGE, "design", DEVICE] + DESIGN, stdout=full, stderr=subprocess.PIPE)
    err = result.stderr.decode()
    check(result.returncode == 3 and "standard output" in err, "full disk: %d %r" % (result.returncode, err))


def case_results_file_replaced_whole():
    with tempfile.TemporaryDirectory() as directory:
        results = write(directory, "results.json", "old contents\n")
        status, out, _ = run(["design", DEVICE] + DESIGN + ["-o", results])
        check(status == 0 and out == "", "status %d, standard output %r" % (status, out[:100]))
        with open(results) as file:
            document = json.load(file)  # -o *.json writes JSON
        check(len(document["points"]) == 200 * 5 * 3, "points in the file")
        check(sorted(os.listdir(directory)) == ["results.json"], "files left: %r" % os.listdir(directory))
        mask = os.umask(0)
        os.umask(mask)
        check(os.stat(results).st_mode & 0o777 == 0o666 & ~mask, "file mode %o" % os.stat(results).st_mode)
        # A file replaced keeps its own mode (a read-only one stays read-only).
        for mode in (0o444, 0o640, 0o600):
            os.chmod(results, mode)
            status, _, err = run(["design", DEVICE] + DESIGN + ["--freq", "500", "-o", results])
            check(status == 0, "replacing a file of mode %o: %d %s" % (mode, status, err))
            check(os.stat(results).st_mode & 0o777 == mode, "mode %o became %o" % (mode, os.stat(results).st_mode))


EXACT_COLUMNS = ["interpolated", "mu", "mu_prime", "delta_mag", "model", "l_crossing_nh", "grid_stepped_over",
                 "above_lmax"]
SERIES_COLUMNS = ["series", "l_series_nh", "c2_series_pf", "gamma_input_series_mag", "gamma_input_series_deg",
                  "s22_prime_series_mag", "s22_prime_series_deg", "loop_gain_series_mag", "loop_gain_series_deg",
                  "series_oscillates", "l_buildable_nh", "c2_buildable_pf", "buildable_f_osc_mhz", "buildable_loop_mag"]


def case_model_and_series_options():
    base = ["design", DEVICE] + DESIGN
    expect_usage_error(base + ["--model", "precise"], ["--model", "'precise'", "exact or classic"])
    expect_usage_error(base + ["--series", "E6"], ["--series", "'E6'", "E12, E24 or E96"])
    expect_usage_error(base + ["--series"], ["--series"])
    status, out, _ = run(["design", "--help"])
    check(status == 0 and "--model" in out and "--series" in out, "--help lists --model and --series")
    # Given explicitly, the exact model writes what it writes by default.
    _, default, _ = run(base + ["--freq", "500,1000"])
    _, exact, _ = run(base + ["--freq", "500,1000", "--model", "exact"])
    check(default == exact and default.split("\n")[0] == HEADER + "," + ",".join(EXACT_COLUMNS),
          "--model exact is the default")
    _, classic, _ = run(base + ["--freq", "500,1000", "--model", "classic"])
    check(classic.split("\n")[0] == HEADER + "," + ",".join(EXTRA_COLUMNS), "--model classic")


def case_model_and_series_in_every_format():
    args = ["design", DEVICE, "--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2", "--freq",
            "180,500,1000.5", "--model", "exact", "--series", "E12"]
    status, out, _ = run(args + ["--format", "csv"])
    check(status == 0, "exact csv status %d" % status)
    check(out.split("\n")[0] == HEADER + "," + ",".join(EXACT_COLUMNS + SERIES_COLUMNS), "exact header:\n" + out[:800])
    rows = csv_rows(out)
    check([r["model"] for r in rows] == ["exact"] * 3 and [r["series"] for r in rows] == ["E12"] * 3, "model, series")
    for row in rows:
        check(row["outcome"] == "oscillates", "the example oscillates at %s MHz: %r" % (row["freq_mhz"], row))
        # l_nh is the continuous inductor: a double, not a whole number.
        check(float(row["l_nh"]) != round(float(row["l_nh"])) and float(row["l_crossing_nh"]) > 0, "continuous L")
        check(row["series_oscillates"] in ("true", "false") and float(row["l_series_nh"]) > 0, "series columns")
        check(row["grid_stepped_over"] == "false" and row["above_lmax"] == "false", "flags")
    check(rows[2]["interpolated"] == "true" and rows[2]["freq_mhz"] == "1000.5", "interpolated exact frequency")
    # Shortest round-trip doubles: more digits than a single has.
    check(len(rows[0]["k"].lstrip("-0.")) > 9, "K as a double: " + rows[0]["k"])
    status, out, _ = run(args + ["--format", "json"])
    points = json.loads(out)["points"]
    check(status == 0 and len(points) == 3, "exact json")
    for point, row in zip(points, rows):
        check(list(point.keys()) == list(row.keys()), "JSON keys follow the CSV columns")
        check(point["l_crossing_nh"] == float(row["l_crossing_nh"]) and point["series_oscillates"] in (True, False)
              and point["model"] == "exact", "JSON values")
    status, terminal, _, _ = run_on_terminal(args, True, False)
    lines = terminal.replace("\r\n", "\n").split("\n")
    check(status == 0 and any(line.startswith("model exact") for line in lines), "table names the model")
    heading = next(line for line in lines if "OUTCOME" in line)
    check("L STD nH" in heading and "C2 STD pF" in heading and "BUILT OSC" in heading, "series in the table: " + heading)
    body = [line for line in lines[lines.index(heading) + 1:] if line]
    check(len(body) == 3 and all(line.split()[-2] in ("yes", "no") for line in body), "built column:\n" +
          "\n".join(body))
    # --series in the classic model: the nearest E24 of the classic L 23 nH
    # and C2 51.76 pF of the worked example.
    with tempfile.TemporaryDirectory() as directory:
        device = write(directory, "d.s2p", WORKED_EXAMPLE)
        status, out, _ = run(["design", device, "--model", "classic", "--lmax", "300", "--ct", "1", "--rl", "1000",
                              "--re", "10", "--c1", "2", "--series", "E24"])
    row = csv_rows(out)[0]
    check(status == 0 and row["l_nh"] == "23" and row["l_series_nh"] == "24" and row["c2_series_pf"] == "51",
          "classic series: %r" % row)
    check(row["model"] == "classic" and row["series_oscillates"] in ("true", "false"), "classic series columns")


def case_table_warns_where_first_order_is_unreliable():
    args = ["design", DEVICE, "--model", "classic"] + DESIGN[:4] + ["--re", "10", "--c1", "2", "--freq", "500,3000"]
    status, out, _ = run(args)
    rows = csv_rows(out)
    check(status == 0 and [r["first_order_unreliable"] for r in rows] == ["false", "true"],
          "first_order_unreliable: %r" % [(r["cb_epsilon"], r["cb_delta"]) for r in rows])
    check(max(float(rows[1]["cb_epsilon"]), float(rows[1]["cb_delta"])) > 0.125, "beyond the limit at 3000 MHz")
    status, terminal, _, _ = run_on_terminal(args, True, False)
    text = terminal.replace("\r\n", "\n")
    check("first-order conversion unreliable here" in text and "see --model exact" in text, "no warning:\n" + text)
    marked = [line.split()[0] for line in text.split("\n") if line.strip().startswith(("500", "3000"))]
    check(marked == ["500*", "3000!"], "rows marked: %r" % marked)
    status, terminal, _, _ = run_on_terminal(args[:2] + args[4:] + ["--model", "exact"], True, False)
    check("unreliable" not in terminal and "!" not in terminal, "the exact model warns:\n" + terminal)


def case_columns_option():
    args = ["design", DEVICE] + DESIGN + ["--freq", "500,1000.5"]
    status, out, err = run(args + ["--columns", "k,freq_mhz,outcome", "--format", "csv"])
    rows = csv_rows(out)
    check(status == 0 and out.split("\n")[0] == "k,freq_mhz,outcome" and len(rows) == 30, "CSV columns: %r" % out[:200])
    _, full, _ = run(args + ["--format", "csv"])
    check([(r["k"], r["freq_mhz"], r["outcome"]) for r in rows] ==
          [(r["k"], r["freq_mhz"], r["outcome"]) for r in csv_rows(full)], "chosen cells are the full run's")
    status, out, _ = run(args + ["--columns", "outcome,l_nh", "--format", "json"])
    check(status == 0 and all(list(p.keys()) == ["outcome", "l_nh"] for p in json.loads(out)["points"]), "JSON keys")
    status, out, _ = run(args + ["--columns", "all", "--format", "csv"])
    check(status == 0 and out == full, "--columns all is every column of the run")
    status, terminal, _, _ = run_on_terminal(args + ["--columns", "freq_mhz,mu,delta_mag"], True, False)
    heading = next(line for line in terminal.replace("\r\n", "\n").split("\n") if "FREQ MHz" in line)
    check(heading.split() == ["FREQ", "MHz", "MU", "|DELTA|"], "table headings: %r" % heading)
    expect_usage_error(args + ["--columns", "k,freq_mz"], ["'freq_mz'", "did you mean freq_mhz?"])
    expect_usage_error(args + ["--columns", "k,k"], ["k is named twice"])
    expect_usage_error(args + ["--columns", "cb_epsilon"], ["cb_epsilon", "--model classic"])
    expect_usage_error(args + ["--columns", "l_series_nh"], ["l_series_nh", "--series"])


def case_table_fits_a_terminal():
    """The default table of one design fits 100 columns, frequencies of
    100 GHz and more in full."""
    with tempfile.TemporaryDirectory() as directory:
        device = write(directory, "d.s2p", "# GHZ S MA R 50\n100.38 0.6 -120 4.0 100 0.05 40 0.5 -30\n"
                       "250 0.6 -120 4.0 100 0.05 40 0.5 -30\n")
        for model in ("exact", "classic"):
            status, terminal, _, _ = run_on_terminal(["design", device, "--model", model, "--lmax", "500", "--rl",
                                                      "1000", "--re", "10", "--c1", "2"], True, False)
            lines = terminal.replace("\r\n", "\n").split("\n")
            body = [line for line in lines[next(i for i, line in enumerate(lines) if "OUTCOME" in line):] if line]
            # A model's remark after the outcome ("; L above LMAX") may run on.
            plain = [line.split(";")[0] for line in body]
            check(status == 0 and all(len(line) <= 100 for line in plain), "wider than 100:\n" + "\n".join(body))
            check(body[1].split()[0] == "100380" and body[2].split()[0] == "250000", "frequencies: %r" % body[1:3])


def case_closed_pipe_ends_quietly():
    for fmt in ("csv", "json", "table"):
        process = subprocess.Popen([RFSTAGE, "design", DEVICE, "--format", fmt] + SLOW_DESIGN + ["-j", "2"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.readline()
        process.stdout.close()
        err = process.stderr.read().decode()
        process.wait(timeout=60)
        check(process.returncode == 141 and err == "", "%s: status %d, message %r" % (fmt, process.returncode, err))


def case_bad_element_values_name_the_value():
    base = ["design", DEVICE, "--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2"]
    for option in ("--lmax", "--ct", "--rl", "--re", "--c1"):
        args = [a for a in base]
        if option in args:
            args[args.index(option) + 1] = "1,-4.7"
        else:
            args += [option, "1,-4.7"]
        expect_usage_error(args, [option, "-4.7", "negative"])


def case_export_names_say_their_format():
    with tempfile.TemporaryDirectory() as directory:
        base = ["design", DEVICE] + DESIGN + ["-q", "-o", os.path.join(directory, "r.csv")]
        expect_usage_error(base + ["--chart", os.path.join(directory, "x.png")], ["--chart", ".png", "SVG"])
        expect_usage_error(base + ["--report", os.path.join(directory, "x.svg")], ["--report", ".svg", "HTML"])
        check(os.listdir(directory) == [], "files left: %r" % os.listdir(directory))
        status, _, err = run(base + ["--freq", "500", "--chart", os.path.join(directory, "x.SVG"),
                                     "--report", os.path.join(directory, "chart")])
        check(status == 0, "an ending in capitals, or none, is taken: %s" % err)


def case_typos_name_the_nearest():
    expect_usage_error(["design", DEVICE] + DESIGN[:-2] + ["--C1", "2"], ["'--C1'", "did you mean --c1?"])
    expect_usage_error(["design", DEVICE] + DESIGN + ["--formt", "csv"], ["'--formt'", "did you mean --format?"])
    expect_usage_error(["desing", DEVICE] + DESIGN, ["'desing'", "did you mean rfstage design?"])
    expect_usage_error(["design", DEVICE] + DESIGN + ["--bogus-thing"], ["'--bogus-thing'"])
    expect_usage_error(["design", DEVICE] + DESIGN + ["2"], ["unexpected argument 2"])


def case_summary_after_a_run_to_a_file():
    with tempfile.TemporaryDirectory() as directory:
        results = os.path.join(directory, "r.csv")
        status, terminal, out, _ = run_on_terminal(["design", DEVICE] + DESIGN + ["-o", results], False, True)
        text = terminal.replace("\r\n", "\n")
        check(status == 0 and "3000 points in" in text and " oscillate, " in text and "results in " + results in text,
              "summary line: %r" % text[-300:])
        rows = csv_rows(open(results).read())
        oscillating = sum(1 for r in rows if r["outcome"] == "oscillates")
        check("%d oscillate" % oscillating in text, "count of oscillating points")
        status, terminal, _, _ = run_on_terminal(["design", DEVICE] + DESIGN + ["-q", "-o", results], False, True)
        check(status == 0 and terminal == "", "-q: %r" % terminal)


def case_margin_and_verify():
    base = ["design", DEVICE, "--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2", "--freq", "150:300:30"]
    expect_usage_error(base + ["--margin", "0.9"], ["--margin", "below 1"])
    expect_usage_error(base + ["--margin", "2", "--model", "classic"], ["--margin", "exact model"])
    expect_usage_error(base + ["--columns", "f_osc_mhz"], ["f_osc_mhz", "--verify"])
    status, out, err = run(base + ["--margin", "1.5", "--verify", "--format", "csv"])
    rows = csv_rows(out)
    check(status == 0 and len(rows) == 6, "status %d: %s" % (status, err))
    oscillating = [r for r in rows if r["outcome"] == "oscillates"]
    check(len(oscillating) >= 2, "the margin still finds designs: %r" % [r["outcome"] for r in rows])
    for row in rows:
        if row["outcome"] != "oscillates":
            check(all(row[c] == "" for c in VERIFY_COLUMNS), "verify columns of a point that does not oscillate")
            continue
        # The design's own mode: at its frequency, with the loop gain asked for.
        check(abs(float(row["f_osc_mhz"]) - float(row["freq_mhz"])) <= 1e-6 * float(row["freq_mhz"]),
              "f_osc %s at %s MHz" % (row["f_osc_mhz"], row["freq_mhz"]))
        check(abs(float(row["osc_loop_mag"]) - 1.5) < 1e-9 and float(row["loaded_q"]) > 0, "loop gain %r" % row)
        check(int(row["modes_starting"]) >= 1, "modes starting")
    status, margin1, _ = run(base + ["--format", "csv"])
    status, explicit, _ = run(base + ["--format", "csv", "--margin", "1"])
    check(margin1 == explicit, "--margin 1 is the default")
    # With --series the checks describe the stage of standard parts, and the
    # buildable choice is a standard stage that starts near the frequency.
    status, out, _ = run(base + ["--margin", "1.5", "--verify", "--series", "E24", "--format", "csv"])
    for row in csv_rows(out):
        if row["outcome"] != "oscillates" or row["l_buildable_nh"] == "":
            continue
        check(float(row["buildable_loop_mag"]) >= 1 and
              abs(float(row["buildable_f_osc_mhz"]) / float(row["freq_mhz"]) - 1) < 0.2, "buildable: %r" % row)


VERIFY_COLUMNS = ["modes_starting", "f_osc_mhz", "osc_loop_mag", "loaded_q", "spurious_mhz"]


def case_little_memory_for_threads():
    """Under address-space limits that leave room for few or no worker
    threads, a run completes with fewer threads or ends with status 4 and a
    message; never by a signal, never with a file left behind."""
    with open(RFSTAGE, "rb") as binary:
        content = binary.read()
        if b"__asan_init" in content or b"__tsan_init" in content:
            raise Skipped("a sanitizer needs far more address space than the limits tested here")
    endings = set()
    # Each thread that allocates may reserve a malloc arena of 64 MB of address
    # space, so the run may need far more room than it uses.
    for kilobytes in [8000, 12000, 16000, 24000, 60000, 140000, 1000000, 4000000]:
        with tempfile.TemporaryDirectory() as directory:
            results = os.path.join(directory, "results.csv")
            script = 'ulimit -v %d || exit 125; exec "$0" design "$@"' % kilobytes
            done = subprocess.run(["/bin/sh", "-c", script, RFSTAGE, DEVICE] + DESIGN + ["-q", "-o", results],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                  preexec_fn=lambda: signal.signal(signal.SIGXFSZ, signal.SIG_DFL))
            if done.returncode == 125:
                raise Skipped("the shell cannot set ulimit -v")
            check(done.returncode >= 0, "ended by signal %d under ulimit -v %d" % (-done.returncode, kilobytes))
            left = os.listdir(directory)
            if done.returncode == 0:
                with open(results) as file:
                    check(len(file.read().splitlines()) == 1 + 200 * 5 * 3, "incomplete results")
                check(left == ["results.csv"], "files left: %r" % left)
            else:
                # 127: the loader itself found no room, before rfstage ran.
                check(done.returncode in (1, 4, 127), "status %d under ulimit -v %d: %r"
                      % (done.returncode, kilobytes, done.stderr))
                check(left == [], "files left under ulimit -v %d: %r" % (kilobytes, left))
            endings.add(done.returncode)
    check(0 in endings, "no limit let the run complete")


if __name__ == "__main__":
    sys.exit(run_case(globals(), with_example_device(globals())))
