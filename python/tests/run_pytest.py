"""Runs one test file of the module with pytest; 77 (skipped) when a module
the tests need is missing."""
import importlib
import sys

for needed in ("pytest", "numpy", "pandas"):
    try:
        importlib.import_module(needed)
    except ImportError:
        print(f"skipped: the Python module {needed} is missing (Debian: python3-{needed})")
        sys.exit(77)

import pytest  # noqa: E402

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", *sys.argv[1:]]))
