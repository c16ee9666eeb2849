#!/usr/bin/env bash
# Runs every script of the example project in its folder, as a user would,
# and compares what it prints with the expected output kept here.
# Usage: run_examples.sh ZELK_EVAL EXAMPLES_DIR EXPECTED_DIR
set -uo pipefail
eval_bin=$1 examples=$2 expected=$3
status=0
cd "$examples" || exit 2
for script in *.zelk; do
  name=${script%.zelk}
  actual=$("$eval_bin" "$script" 2>&1)
  if ! diff -u "$expected/$name.out" <(printf '%s\n' "$actual") >/dev/null; then
    echo "example $script differs from $expected/$name.out:"
    diff -u "$expected/$name.out" <(printf '%s\n' "$actual")
    status=1
  fi
done
exit $status
