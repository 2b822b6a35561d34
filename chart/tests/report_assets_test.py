"""The report's script and style as files of their own: the script parses
(node --check, where node is installed), and neither holds the text that
would end its element early inside the page.

usage: report_assets_test.py REPORT_JS REPORT_CSS"""

import shutil
import subprocess
import sys

SKIP = 77


def main():
    script_path, style_path = sys.argv[1], sys.argv[2]
    failures = []
    for path, closing in [(script_path, "</script"), (style_path, "</style")]:
        with open(path, encoding="utf-8") as file:
            if closing in file.read().lower():
                failures.append("%s holds %s, which would end its element in the page" % (path, closing))
    node = shutil.which("node") or shutil.which("nodejs")
    if node:
        done = subprocess.run([node, "--check", script_path], capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            failures.append("node --check %s:\n%s" % (script_path, done.stderr))
    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        return 1
    if not node:
        print("node is not installed (Debian nodejs): the script's syntax was not checked")
        return SKIP
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
