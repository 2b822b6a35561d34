"""The README's script runs, prints what the README says, and draws its chart."""
import os
import re
import subprocess
import sys

import rfstage
from conftest import SOURCE

SECTION = "## Python: rfstage as a module"


def readme_section():
    text = (SOURCE / "README.md").read_text()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    return text[start:end]


def test_the_readme_script(tmp_path, skrf):
    section = readme_section()
    script = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    printed = " ".join(re.search(r"It prints `(.*?)`", section, re.S).group(1).split())
    (tmp_path / "examples").symlink_to(SOURCE / "examples")
    (tmp_path / "script.py").write_text(script)
    # The package this test imports, wherever the script runs.
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(rfstage.__file__)))
    environment = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=package_parent)
    done = subprocess.run([sys.executable, "script.py"], cwd=tmp_path, env=environment, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == printed
    chart = tmp_path / "stage-smith.png"
    assert chart.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and chart.stat().st_size > 10000
