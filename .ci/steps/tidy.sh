# clang-tidy over the product sources (the folders named below, and main.cpp) with the checks of .clang-tidy; any finding fails.
# Uses the compile commands of build/release (or of BUILD_DIR), which
# `make test` has configured.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build/release}
jobs=${TIDY_JOBS:-4}

sh tools/prerequisites.sh ci
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: run make test first"; exit 1; }

# The product translation units, as the build compiles them.
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import json, os, re, sys
root = sys.argv[2]
product = re.compile(r"^((arithmetic|console|network|exact|startup|tuning|design|dialogue|chart|touchstone|run|results|cli|python)/[^/]+\.cpp|main\.cpp)$")
files = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if product.match(path):
        files.add(path)
print("\n".join(sorted(files)))
PY
)
[ ${#sources[@]} -gt 0 ] || { echo "no product sources in $build/compile_commands.json"; exit 1; }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export tidy build logs
status=0
printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -I{} sh -c \
  '"$tidy" -p "$build" --quiet --warnings-as-errors="*" "$1" >"$logs/$(echo "$1" | tr / _).log" 2>&1' _ {} ||
  status=$?

# A finding in a header shows up once per translation unit that includes it.
cat "$logs"/*.log | grep -v -E '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' |
  awk '/^[^ ].*: (warning|error): /{ seen_block = ($0 in seen); seen[$0] = 1 } !seen_block' || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found issues in the product sources"
  exit 1
fi
echo "clang-tidy: ${#sources[@]} product sources clean"
