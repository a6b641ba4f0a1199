#!/usr/bin/env bash
# The test command in a checkout whose path holds a space or a colon: it says so and stops with
# exit code 2 before it installs or builds anything, instead of a run in which every program
# fails to start.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d -t tarvex-checkout-path-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
for name in "with space" "with:colon" $'with\ttab'; do
  checkout="$work/$name"
  mkdir -p "$checkout/scripts"
  cp "$source/scripts/test.sh" "$checkout/scripts/"
  # In place of the set-up: a test command that goes on says so.
  printf 'echo "the set-up ran" >&2\n' >"$checkout/scripts/setup.sh"
  status=0
  said=$(bash "$checkout/scripts/test.sh" 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 2 ] || [[ $said != *"the checkout's path \"$checkout\" holds a space or a colon"* ]] ||
     [[ $said == *"the set-up ran"* ]]; then
    echo "FAILED in \"$checkout\": exit code $status, said: $said"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "passed"
exit "$failed"
