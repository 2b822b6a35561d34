"""Drives the sample reports in a headless Chromium over the DevTools protocol
(on a pipe, no network port): the page loads without console errors or
exceptions, the table holds every point, sorting and the outcome filter
work, hovering a chart marker shows its point and highlights its row,
hovering a row highlights its markers, and the hostile device header stays
text. Screenshots of the chart and the table stay in the output directory.

usage: report_browser_test.py WRITE_SAMPLES OUTPUT_DIRECTORY"""

import base64
import csv
import io
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
TIMEOUT = 60


class Browser:
    """Chromium with the DevTools protocol on file descriptors 3 and 4."""

    def __init__(self, chromium, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        flags = [
            "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions",
            "--remote-debugging-pipe", f"--user-data-dir={profile}",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        command = " ".join([shell_quote(chromium)] + [shell_quote(f) for f in flags] + ["about:blank"])
        self.process = subprocess.Popen(
            ["sh", "-c", f"exec {command} 3<&{to_browser_read} 4>&{from_browser_write}"],
            pass_fds=(to_browser_read, from_browser_write),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.messages = queue.Queue()
        self.events = []
        threading.Thread(target=self._read, daemon=True).start()
        self.next_id = 0
        self.session = None

    def _read(self):
        buffer = b""
        while True:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                self.messages.put(None)
                return
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                self.messages.put(json.loads(message))

    def _next_message(self, deadline):
        try:
            message = self.messages.get(timeout=max(0.01, deadline - time.monotonic()))
        except queue.Empty:
            raise TimeoutError("no answer from Chromium") from None
        if message is None:
            raise RuntimeError("Chromium closed the DevTools pipe")
        return message

    def send(self, method, params=None, session=True):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            request["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(request).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            message = self._next_message(deadline)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def wait_for_event(self, method):
        for event in self.events:
            if event.get("method") == method:
                self.events.remove(event)
                return event
        deadline = time.monotonic() + TIMEOUT
        while True:
            message = self._next_message(deadline)
            if message.get("method") == method:
                return message
            self.events.append(message)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"page script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Runtime", "Page", "Log"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 1400, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
        self.send("Page.navigate", {"url": url})
        self.wait_for_event("Page.loadEventFired")

    def problems(self):
        """Console errors, warnings and uncaught exceptions so far."""
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:500])
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
                found.append("console: " + json.dumps(params.get("args", []))[:500])
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") in ("error", "warning"):
                found.append("log: " + params["entry"].get("text", ""))
        return found

    def move_mouse(self, x, y):
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except (RuntimeError, TimeoutError, OSError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def embedded(path, element_id):
    with open(path, encoding="utf-8") as f:
        page = f.read()
    start = page.index(f'id="{element_id}">') + len(f'id="{element_id}">')
    return json.loads(page[start:page.index("</script>", start)])


def embedded_points(path):
    return embedded(path, "points-data")


def expected_first_columns(points, settings):
    """The table's first columns, worked out from the data: the settings'
    default columns, with the inputs that vary across the points inserted
    before the first of them that is not an input."""
    keys = list(points[0].keys())
    inputs = settings["input_columns"]
    named = [key for key in settings["default_columns"] if key in keys]
    varying = [key for key in keys if key in inputs and key not in named
               and len({json.dumps(p[key]) for p in points}) > 1]
    at = next((i for i, key in enumerate(named) if key not in inputs), len(named))
    return named[:at] + varying + named[at:]


def five_digits(value):
    """A number as the table shows a result: five significant digits."""
    return float(f"{value:.5g}")


def table_cells(browser):
    return browser.evaluate("""(() => {
        const keys = [...document.querySelectorAll('#points thead th')].map((th) => th.dataset.key);
        return [...document.querySelectorAll('#points tbody tr')].map((row) =>
            [Number(row.dataset.point), Object.fromEntries(keys.map((k, i) => [k, row.cells[i].textContent]))]);
    })()""")


def header_keys(browser):
    return browser.evaluate("[...document.querySelectorAll('#points thead th')].map((th) => th.dataset.key)")


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            self.failures.append(what)


def column(browser, key):
    return browser.evaluate(f"""(() => {{
        const keys = [...document.querySelectorAll('#points thead th')].map((th) => th.dataset.key);
        const at = keys.indexOf({json.dumps(key)});
        return [...document.querySelectorAll('#points tbody tr')].map((row) => row.cells[at].textContent);
    }})()""")


def sorted_with_empty_last(values, descending):
    present = [v for v in values if v != ""]
    return sorted(present, reverse=descending) + [v for v in values if v == ""]


def click_header(browser, key):
    browser.evaluate(f"document.querySelector('#points thead th[data-key=\"{key}\"]').click()")


def set_outcome(browser, outcome, shown):
    browser.evaluate(f"""(() => {{
        const box = document.querySelector('#controls input[value="{outcome}"]');
        if (box.checked !== {json.dumps(shown)}) box.click();
    }})()""")


def row_count(browser):
    return browser.evaluate("document.querySelectorAll('#points tbody tr').length")


def check_numbers_and_columns(browser, points, settings, first_columns, checks):
    # Results at five significant digits, inputs as written, the full value
    # on demand; every cell names its point's value.
    def cells_match(full):
        for index, cells in table_cells(browser):
            for key, text in cells.items():
                v = index if key == "#" else points[index][key]
                if v is None:
                    wanted = ""
                elif isinstance(v, bool) or not isinstance(v, (int, float)):
                    wanted = str(v).lower() if isinstance(v, bool) else str(v)
                elif full or key in settings["input_columns"] or key == "#":
                    if float(text) != v:
                        return f"point {index} {key}: {text!r} is not {v!r}"
                    continue
                else:
                    if float(text) != five_digits(v):
                        return f"point {index} {key}: {text!r} is not {v!r} to five digits"
                    continue
                if text != wanted:
                    return f"point {index} {key}: {text!r} is not {wanted!r}"
        return None
    mismatch = cells_match(full=False)
    checks.expect(mismatch is None, f"results at five significant digits, inputs as written: {mismatch}")
    longest = max(len(c) for _, cells in table_cells(browser) for k, c in cells.items() if k not in ("#", "outcome"))
    checks.expect(longest <= 9, f"no cell wider than a five-digit number: {longest}")
    browser.evaluate("document.getElementById('full-digits').click()")
    mismatch = cells_match(full=True)
    checks.expect(mismatch is None, f"full digits on demand: {mismatch}")
    browser.evaluate("document.getElementById('full-digits').click()")

    # The values every point shares, once above the table and not in it.
    shared = browser.evaluate("document.getElementById('shared-values').textContent")
    constant = [key for key in points[0] if len({json.dumps(p[key]) for p in points}) == 1]
    checks.expect(bool(constant) and all(f"{key} {json.dumps(points[0][key]).strip(chr(34))}" in shared
                                          for key in constant if points[0][key] is not None),
                  f"the shared values are named once above the table: {shared!r}")
    checks.expect(not set(constant) & set(header_keys(browser)) - set(settings["default_columns"]),
                  "a shared value is not also a column")

    # The column chooser: every column on request, one taken away, the
    # first ones back.
    browser.evaluate("[...document.querySelectorAll('#column-chooser button')]"
                     ".find((b) => b.textContent === 'All').click()")
    checks.expect(sorted(header_keys(browser)) == sorted(["#"] + list(points[0].keys()))
                  and len(header_keys(browser)) == len(points[0]) + 1, "the chooser shows every column")
    checks.expect(cells_match(full=False) is None, "every column shows its values")
    browser.evaluate("document.querySelector('#column-chooser input[value=\"k\"]').click()")
    checks.expect("k" not in header_keys(browser) and row_count(browser) == len(points), "and takes one away")
    browser.evaluate("[...document.querySelectorAll('#column-chooser button')]"
                     ".find((b) => b.textContent === 'First columns').click()")
    checks.expect(header_keys(browser) == ["#"] + first_columns, "and brings the first columns back")

    # The download: every point, every column, every digit.
    text = browser.evaluate("""(async () => {
        const link = document.getElementById('download-csv');
        link.addEventListener('click', (event) => event.preventDefault(), {once: true});
        link.click();
        return {name: link.download, text: await (await fetch(link.href)).text()};
    })()""")
    rows = list(csv.reader(io.StringIO(text["text"])))
    keys = list(points[0].keys())

    def same(cell, v):
        if v is None:
            return cell == ""
        if isinstance(v, bool):
            return cell == str(v).lower()
        if isinstance(v, (int, float)):
            return float(cell) == v
        return cell == v
    checks.expect(text["name"] == settings["csv_file_name"] and rows[0] == keys and len(rows) == len(points) + 1
                  and all(same(cell, p[k]) for row, p in zip(rows[1:], points) for cell, k in zip(row, keys)),
                  "the CSV download holds every point with every column and digit")


def check_small_report(browser, path, out, checks):
    points = embedded_points(path)
    browser.open("file://" + path)
    checks.expect(browser.problems() == [], f"report loads without console errors: {browser.problems()}")
    checks.expect(row_count(browser) == len(points), f"the table holds all {len(points)} points")
    settings = embedded(path, "report-settings")
    first_columns = expected_first_columns(points, settings)
    checks.expect(header_keys(browser) == ["#"] + first_columns,
                  f"the first columns a person reads, the inputs that vary among them: {header_keys(browser)}")
    check_numbers_and_columns(browser, points, settings, first_columns, checks)
    checks.expect(browser.evaluate("document.querySelector('#row-count').textContent")
                  == f"Showing {len(points)} of {len(points)} points", "the count of rows is stated")

    # Sorting: numbers numerically, empty values last in both directions.
    for key, numeric in (("k", True), ("l_nh", True), ("outcome", False)):
        values_of = (lambda vs: [float(v) if v != "" else "" for v in vs]) if numeric else (lambda vs: vs)
        click_header(browser, key)
        ascending = values_of(column(browser, key))
        checks.expect(ascending == sorted_with_empty_last(ascending, False), f"sorting by {key} ascending")
        click_header(browser, key)
        descending = values_of(column(browser, key))
        checks.expect(descending == sorted_with_empty_last(descending, True), f"sorting by {key} descending")
        checks.expect(len(descending) == len(points), f"sorting by {key} keeps every row")
    click_header(browser, "#")
    checks.expect(column(browser, "#") == [str(i) for i in range(len(points))], "sorting by # restores the run order")

    # Filtering by outcome.
    oscillating = sum(1 for p in points if p["outcome"] == "oscillates")
    set_outcome(browser, "oscillates", False)
    shown = column(browser, "outcome")
    checks.expect(len(shown) == len(points) - oscillating and "oscillates" not in shown,
                  "hiding 'oscillates' leaves exactly the other points")
    set_outcome(browser, "error", False)
    checks.expect(set(column(browser, "outcome")) == {"no_inductor", "cannot_resonate"},
                  "hiding a second outcome as well")
    set_outcome(browser, "oscillates", True)
    set_outcome(browser, "error", True)
    checks.expect(row_count(browser) == len(points), "showing them again brings every row back")

    # Hover a marker: the tooltip shows its point, its row is highlighted.
    target = browser.evaluate("""(() => {
        const marker = document.querySelector('#rfstage-markers [data-point]');
        marker.scrollIntoView({block: 'center'});
        const box = marker.getBoundingClientRect();
        const x = box.left + box.width / 2, y = box.top + box.height / 2;
        const hit = document.elementFromPoint(x, y).closest('[data-point]');
        return {x, y, point: hit ? Number(hit.dataset.point) : null};
    })()""")
    browser.move_mouse(target["x"], target["y"])
    point = target["point"]
    tip = browser.evaluate("(() => { const t = document.getElementById('point-tip'); "
                           "return {hidden: t.hidden, text: t.textContent}; })()")
    checks.expect(point is not None and not tip["hidden"], "hovering a marker shows a tooltip")
    tip_rows = browser.evaluate("[...document.querySelectorAll('#point-tip tr')].map((r) => r.cells[0].textContent)")
    checks.expect(0 < len(tip_rows) <= len(first_columns) and set(tip_rows) <= set(first_columns),
                  f"the tooltip is short: the table's columns only: {tip_rows}")
    if point is not None:
        checks.expect(f"(point {point})" in tip["text"]
                      and f"freq_mhz{points[point]['freq_mhz']}" in tip["text"].replace(" ", ""),
                      f"the tooltip gives point {point} and its values")
        checks.expect(browser.evaluate(f"document.querySelector('#points tbody tr[data-point=\"{point}\"]')"
                                       ".classList.contains('linked')"), "the marker's row is highlighted")
    browser.screenshot(os.path.join(out, "report_chart_hover.png"))
    browser.move_mouse(5, 5)
    checks.expect(browser.evaluate("document.getElementById('point-tip').hidden"), "leaving the marker hides it")

    # Hover a row: its markers are highlighted.
    row = browser.evaluate(f"""(() => {{
        const row = document.querySelector('#points tbody tr[data-point="{point}"]');
        row.scrollIntoView({{block: 'center'}});
        const box = row.getBoundingClientRect();
        return {{x: box.left + 20, y: box.top + box.height / 2}};
    }})()""")
    browser.move_mouse(row["x"], row["y"])
    linked = browser.evaluate(f"[...document.querySelectorAll('.chart [data-point=\"{point}\"]')]"
                              ".every((m) => m.classList.contains('linked'))")
    checks.expect(linked, "hovering a row highlights its markers")
    browser.screenshot(os.path.join(out, "report_table.png"))

    # The device header is shown as text and ran nothing.
    checks.expect(browser.evaluate("window.injected === undefined"), "the device header's script did not run")
    header_text = browser.evaluate("document.querySelector('pre.device-header').textContent")
    checks.expect("</script><script>window.injected = true;</script>" in header_text
                  and "<!-- not a comment -->" in header_text, "the device header reads as written")
    browser.evaluate("window.scrollTo(0, 0)")
    browser.screenshot(os.path.join(out, "report_top.png"))
    checks.expect(browser.problems() == [], f"no console errors after the interactions: {browser.problems()}")


def check_large_report(browser, path, checks):
    points = embedded_points(path)
    browser.open("file://" + path)
    checks.expect(browser.problems() == [], f"large report loads without console errors: {browser.problems()}")
    checks.expect(row_count(browser) == 5000, f"of {len(points)} points the first 5000 are listed")
    status = browser.evaluate("document.querySelector('#row-count').textContent")
    checks.expect(f"of the {len(points)} that match" in status, f"and the page says so: {status!r}")
    for outcome in ("oscillates", "no_inductor", "cannot_resonate"):
        set_outcome(browser, outcome, False)
    errors = sum(1 for p in points if p["outcome"] == "error")
    checks.expect(row_count(browser) == errors and set(column(browser, "outcome")) == {"error"},
                  f"filtering reaches the {errors} error points among all {len(points)}")


def main():
    write_samples, out = sys.argv[1], os.path.abspath(sys.argv[2])
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        print("chromium is not installed: skipped")
        return SKIP
    os.makedirs(out, exist_ok=True)
    subprocess.run([write_samples, out], check=True)
    checks = Checks()
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(chromium, profile)
        try:
            check_small_report(browser, os.path.join(out, "report.html"), out, checks)
        finally:
            browser.close()
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(chromium, profile)
        try:
            check_large_report(browser, os.path.join(out, "report_large.html"), checks)
        finally:
            browser.close()
    print(f"screenshots in {out}")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
