# Each libFuzzer target runs briefly over its committed seed corpus. New
# inputs and any crash artifacts go to a scratch directory, never into the
# tree; a crash fails the step and its input is printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
make fuzz >/dev/null
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/artifacts"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzzing $name for $seconds s"
  status=0
  "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 || status=$?
  tail -12 "$work/log"
  if [ "$status" -ne 0 ]; then
    for artifact in "$work"/artifacts/*; do
      [ -e "$artifact" ] && { echo "artifact $(basename "$artifact"):"; od -c "$artifact" | head -20; }
    done
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$work"
done
