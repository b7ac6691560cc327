#!/usr/bin/env bash
# The manual page renders without a single groff warning and lists the same error locations
# and error numbers as the README.
#
# Usage: man_page.sh SOURCE_DIR    (exit code 77: groff is not installed, the test is skipped)
set -euo pipefail
source_dir=$1
page="$source_dir/docs/veskar.1"
readme="$source_dir/README.md"

if ! command -v groff >/dev/null; then
  echo "groff is not installed (apt-get install groff-base); skipped"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

warnings=$(groff -ww -mandoc -z "$page" 2>&1) || fail "groff failed on $page"
[ -z "$warnings" ] || fail "groff warns: $warnings"

# README: | `0001:0010` | ... and | 005 | ...; the page: .B 0001:0010 and .B 005 under .TP.
readme_locations=$(grep -oE '^\| `[0-9A-F]{4}:[0-9A-F]{4}` \|' "$readme" | grep -oE '[0-9A-F]{4}:[0-9A-F]{4}' | sort -u)
page_locations=$(grep -oE '^\.B [0-9A-F]{4}:[0-9A-F]{4}$' "$page" | grep -oE '[0-9A-F]{4}:[0-9A-F]{4}' | sort -u)
readme_numbers=$(grep -oE '^\| [0-9]{3} \|' "$readme" | grep -oE '[0-9]{3}' | sort -u)
page_numbers=$(grep -oE '^\.B [0-9]{3}$' "$page" | grep -oE '[0-9]{3}' | sort -u)

[ -n "$readme_locations" ] || fail "no error locations found in the README"
[ -n "$readme_numbers" ] || fail "no error numbers found in the README"
words() { tr '\n' ' ' <<<"$1"; }
[ "$readme_locations" = "$page_locations" ] ||
  fail "error locations differ: README $(words "$readme_locations"), page $(words "$page_locations")"
[ "$readme_numbers" = "$page_numbers" ] ||
  fail "error numbers differ: README $(words "$readme_numbers"), page $(words "$page_numbers")"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "the page renders cleanly and lists $(wc -l <<<"$readme_locations") locations and" \
  "$(wc -l <<<"$readme_numbers") exit codes and error numbers, as the README does"
