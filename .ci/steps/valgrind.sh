# Valgrind memcheck over a few whole sessions of the release build: normal
# ends, both repeat loops, a design failure, a fault after an output record
# and the end of the input inside a statement. Each must also give its
# fixture's exact output and exit status under Valgrind.
set -euo pipefail
cd "$(dirname "$0")/../.."
rfstage=${RFSTAGE:-build/release/rfstage}
[ -x "$rfstage" ] || { cmake --preset release >/dev/null && cmake --build --preset release --target rfstage >/dev/null; }

fixtures=tests/e2e/fixtures
sessions=(worked_example worked_example_crlf repeat_element_prompts repeat_tuning_prompts free_form_answers
          cannot_resonate no_inductor_in_range fault_kfactor_after_re_line fault_zero_freq_in_search
          fault_bad_number end_of_input_inside_statement fault_divide_deep_in_search fault_overflow_deep_in_search)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for name in "${sessions[@]}"; do
  expected_status=0
  [ -e "$fixtures/$name.status" ] && expected_status=$(cat "$fixtures/$name.status")
  # A session may itself end with status 1, so the error summary, not only
  # the exit status, tells whether memcheck found anything.
  status=0
  valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --log-file="$work/$name.log" "$rfstage" <"$fixtures/$name.in" >"$work/$name.out" || status=$?
  problems=()
  grep -q 'ERROR SUMMARY: 0 errors from 0 contexts' "$work/$name.log" || problems+=("memcheck errors")
  [ "$status" = "$expected_status" ] || problems+=("exit status $status, expected $expected_status")
  cmp -s "$work/$name.out" "$fixtures/$name.out" || problems+=("output differs from $name.out")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok $name"
  else
    echo "FAILED $name: ${problems[*]}"
    cat "$work/$name.log"
    failed=1
  fi
done
exit $failed
