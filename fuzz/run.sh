#!/usr/bin/env bash
# Runs every fuzz target side by side for a bounded time.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
# Each target starts from its committed seeds (fuzz/corpus/NAME, never
# written to) and grows a working corpus in BUILD_DIR/corpus/NAME. A failing
# input is kept as BUILD_DIR/artifacts/NAME-crash-...: fix the fault, then
# add the input to fuzz/corpus/NAME so that the tests replay it.
set -uo pipefail
build=${1:?build directory}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets=(number_word line_editor key_decoder terminal_replies text_screen framebuffer options)

mkdir -p "$build/artifacts"
pids=()
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name"
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" "$here/corpus/$name" \
    >"$build/$name.log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    echo "fuzz $name: ok, ${runs:-?} inputs in ${seconds} s"
  else
    failed=$((failed + 1))
    echo "fuzz $name: FAILED (log $build/$name.log)"
    grep -E 'check failed|ERROR|runtime error|SUMMARY|Test unit written' "$build/$name.log" | head -20
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
