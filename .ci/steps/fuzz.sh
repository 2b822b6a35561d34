# Each libFuzzer target runs briefly over its committed seed corpus, all of
# them at once (CI's machine may have few cores, and each fuzzer uses one).
# New inputs and any crash artifacts go to a scratch directory, never into
# the tree; a crash fails the step and its input is printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
make fuzz >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
names=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  names+=("$name")
  work="$scratch/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "fuzzing $name for $seconds s"
  ( status=0
    "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 || status=$?
    echo "$status" >"$work/status" ) &
done
wait
failed=0
for name in "${names[@]}"; do
  work="$scratch/$name"
  echo "== $name"
  tail -12 "$work/log"
  if [ "$(cat "$work/status")" -ne 0 ]; then
    failed=1
    for artifact in "$work"/artifacts/*; do
      [ -e "$artifact" ] && { echo "artifact $(basename "$artifact"):"; od -c "$artifact" | head -20; }
    done
  fi
done
exit "$failed"
