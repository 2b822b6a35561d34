# Installs into a scratch prefix and checks that the program and its manual
# page land where the install rules put them and that the page renders
# cleanly. Runs after `make test`, which has built build/release (or the
# build directory named by BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build/release}
[ -f "$build/cmake_install.cmake" ] || { echo "no build in $build: run make test first"; exit 1; }

sh tools/prerequisites.sh ci

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp" >/dev/null

page="$tmp/share/man/man1/rfstage.1"
[ -x "$tmp/bin/rfstage" ] || { echo "missing: bin/rfstage"; exit 1; }
[ -f "$page" ] || { echo "missing: share/man/man1/rfstage.1"; exit 1; }

# groff reports its warnings on stderr and still exits 0: any output fails.
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warnings in the manual page:"
  echo "$warnings"
  exit 1
fi

rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$tmp/man.err")
if [ -s "$tmp/man.err" ]; then
  echo "man -l complained:"
  cat "$tmp/man.err"
  exit 1
fi
grep -q "^NAME" <<<"$rendered" || { echo "man -l rendered no NAME section"; exit 1; }

# The installed program must run from the prefix and end a session normally.
printf '0.6 -120\n0.05 40\n4.0 100\n0.5 -30\n500\n300\n1\n1000\n10\n2\n2\n2\n' |
  "$tmp/bin/rfstage" | tail -c 28 | grep -q "Stop - Program terminated." ||
  { echo "installed rfstage did not finish the worked example"; exit 1; }
echo "installed and rendered: bin/rfstage, share/man/man1/rfstage.1 ($(wc -l <<<"$rendered") lines)"
