# Each libFuzzer target runs briefly over its committed seed corpus.
set -euo pipefail
make fuzz >/dev/null
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  corpus=fuzz/corpus/$name
  mkdir -p "$corpus"
  work=$(mktemp -d)
  echo "fuzzing $name for 30 s"
  "$target" -max_total_time=30 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -12
  rm -rf "$work"
done
