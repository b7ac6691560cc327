#!/usr/bin/env bash
# The manual page renders without a single groff warning (nor, where mandoc is installed, a word
# from its lint), each install's page as well, and no heading has a request run into it; it names
# the project's version, lists the same error locations and error numbers as docs/exit-codes.md
# and the Windows README, and shows the README's fail-fast loop.
#
# Usage: man_page.sh SOURCE_DIR [CMAKE]   (exit code 77: groff is not installed, the test is skipped)
set -euo pipefail
source_dir=$1
cmake=${2:-cmake}
page="$source_dir/docs/veskar.1"
readme="$source_dir/README.md"
codes="$source_dir/docs/exit-codes.md"
windows_readme="$source_dir/packaging/windows/README.txt"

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
work=$(mktemp -d "${TMPDIR:-/tmp}/veskar-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
for layout in install deb; do
  "$cmake" -DIN="$page" -DOUT="$work/$layout.1" -DLAYOUT=$layout -P "$source_dir/cmake/ManPage.cmake"
  warnings=$(groff -ww -mandoc -z "$work/$layout.1" 2>&1) || fail "groff failed on the $layout page"
  [ -z "$warnings" ] || fail "groff warns on the $layout page: $warnings"
done
# mandoc's lint, where it is installed, finds nothing either (style included), on each page.
if command -v mandoc >/dev/null; then
  for lint_page in "$page" "$work/install.1" "$work/deb.1"; do
    status=0
    lint=$(mandoc -Tlint "$lint_page" 2>&1) || status=$?
    [ "$status" -eq 0 ] && [ -z "$lint" ] || fail "mandoc -Tlint on $lint_page: $lint"
  done
fi
# A heading is a heading alone, never one run into the next request (".SH TEMPLATE.SH TEMPLATE").
glued=$(grep -nE '^\.S[HS] .*\.[A-Z]{2}( |$)' "$page" || true)
[ -z "$glued" ] || fail "a heading holds another request: $glued"
grep -q '/etc/veskar/VESKAR.CTL' "$work/install.1" && fail "the install's page names the package's template"
grep -q '/usr/local/bin/VESKAR.CTL' "$work/deb.1" && fail "the package's page names an install's template"

# .TH VESKAR 1 "YYYY-MM-DD" "veskar VERSION" ...
version=$(sed -nE 's/^project\(veskar VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
grep -qE "^\.TH VESKAR 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"veskar $version\" " "$page" ||
  fail "the page's .TH has no date or not the version $version: $(grep '^\.TH' "$page")"

# The loop of EXAMPLES, its roff escapes undone, is the README's (or that of the docs/*.md that
# shows it).
readme_loop=$(awk 'FNR == 1 && f { exit } /^<!-- loop -->$/ { f = 1; next }
  f && /^```/ { if (i) exit; i = 1; next } i' "$readme" "$source_dir"/docs/*.md)
page_loop=$(awk '/^find \/srv\/files .*-iname FILE_ID/ { i = 1 } i && /^\.fi$/ { exit } i' "$page" |
  sed -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' -e 's/\\e/\\/g')
[ -n "$readme_loop" ] || fail "no fail-fast loop in the README or docs/"
[ "$readme_loop" = "$page_loop" ] || fail "the page's loop is not the README's: $page_loop"

# exit-codes.md: | `0001:0010` | ... and | 005 | ...; the Windows README: two blanks, then
# 0001:0010 or 005 and two blanks; the page: .B 0001:0010 and .B 005 under .TP.
codes_locations=$(grep -oE '^\| `[0-9A-F]{4}:[0-9A-F]{4}` \|' "$codes" | grep -oE '[0-9A-F]{4}:[0-9A-F]{4}' | sort -u)
windows_locations=$(grep -oE '^  [0-9A-F]{4}:[0-9A-F]{4}  ' "$windows_readme" | grep -oE '[0-9A-F]{4}:[0-9A-F]{4}' | sort -u)
page_locations=$(grep -oE '^\.B [0-9A-F]{4}:[0-9A-F]{4}$' "$page" | grep -oE '[0-9A-F]{4}:[0-9A-F]{4}' | sort -u)
codes_numbers=$(grep -oE '^\| [0-9]{3} \|' "$codes" | grep -oE '[0-9]{3}' | sort -u)
windows_numbers=$(grep -oE '^  [0-9]{3}  ' "$windows_readme" | grep -oE '[0-9]{3}' | sort -u)
page_numbers=$(grep -oE '^\.B [0-9]{3}$' "$page" | grep -oE '[0-9]{3}' | sort -u)

[ -n "$codes_locations" ] || fail "no error locations found in docs/exit-codes.md"
[ -n "$codes_numbers" ] || fail "no error numbers found in docs/exit-codes.md"
words() { tr '\n' ' ' <<<"$1"; }
[ "$codes_locations" = "$page_locations" ] ||
  fail "error locations differ: exit-codes.md $(words "$codes_locations"), page $(words "$page_locations")"
[ "$codes_numbers" = "$page_numbers" ] ||
  fail "error numbers differ: exit-codes.md $(words "$codes_numbers"), page $(words "$page_numbers")"
[ "$windows_locations" = "$page_locations" ] ||
  fail "error locations differ: README.txt $(words "$windows_locations"), page $(words "$page_locations")"
[ "$windows_numbers" = "$page_numbers" ] ||
  fail "error numbers differ: README.txt $(words "$windows_numbers"), page $(words "$page_numbers")"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "the page renders cleanly and lists $(wc -l <<<"$codes_locations") locations and" \
  "$(wc -l <<<"$codes_numbers") exit codes and error numbers, as docs/exit-codes.md and the" \
  "Windows README do"
