#!/usr/bin/env bash
# The systemd units of examples/schedule/ as systemd itself judges them: `systemd-analyze verify`
# finds nothing to say about the service, its timer and the failure mail (its template and the
# instance the service's OnFailure= starts), and `systemd-analyze security` rates the service 2.0
# or below. The service's ExecStart= runs this build's program in place of /usr/bin/veskar, and
# its manual page is this checkout's, as verify runs `man` for Documentation=. The collection's
# path is the same in RequiresMountsFor=, ReadWritePaths= and ExecStart=, and what
# docs/collections.md shows of the units is theirs.
#
# Usage: systemd_units.sh VESKAR SOURCE_DIR   (exit code 77: no systemd-analyze, the test is skipped)
set -euo pipefail
veskar=$1
source_dir=$2
schedule="$source_dir/examples/schedule"

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed (apt-get install systemd); skipped"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/veskar-units.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/units" "$work/man" "$work/man/man1"
for unit in "$schedule"/*.service "$schedule"/*.timer; do
  sed "s|^ExecStart=/usr/bin/veskar |ExecStart=$veskar |" "$unit" >"$work/units/$(basename "$unit")"
done
cp "$source_dir/docs/veskar.1" "$work/man/man1/veskar.1"
service=veskar-collection.service
man=(--man=no)
if command -v man >/dev/null; then man=(); fi

failure_unit=$(sed -n 's/^OnFailure=\(.*\)%n\.service$/\1/p' "$schedule/$service")
[ -n "$failure_unit" ] && [ -f "$schedule/$failure_unit.service" ] ||
  fail "the service's OnFailure= names no unit of examples/schedule: $(grep '^OnFailure=' "$schedule/$service")"

status=0
(cd "$work/units" && MANPATH="$work/man" systemd-analyze verify "${man[@]}" \
  "$service" veskar-collection.timer "$failure_unit.service" "$failure_unit$service.service") \
  >"$work/verify" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/verify" ] ||
  fail "systemd-analyze verify ends with $status: $(cat "$work/verify")"

status=0
(cd "$work/units" && systemd-analyze security --offline=true --threshold=20 "$service") \
  >"$work/security" 2>&1 || status=$?
rating=$(grep -o 'Overall exposure level for .*' "$work/security" || true)
[ "$status" -eq 0 ] || fail "systemd-analyze security rates the service above 2.0: $rating"

mounts=$(sed -n 's/^RequiresMountsFor=//p' "$schedule/$service")
writable=$(sed -n 's/^ReadWritePaths=//p' "$schedule/$service")
run=$(sed -n 's/^ExecStart=.* \([^ ]*\) -$/\1/p' "$schedule/$service")
[ -n "$run" ] && [ "$mounts" = "$run" ] && [ "$writable" = "$run" ] ||
  fail "the collection differs: RequiresMountsFor=$mounts ReadWritePaths=$writable ExecStart= $run"

# What docs/collections.md shows of the service and the timer is in them, line for line.
shown=$(awk '/^```/ { if (inside && unit) printf "%s", block; inside = !inside; block = ""; unit = 0; next }
  inside { block = block $0 "\n"; if (/^\[(Unit|Service|Timer)\]$/) unit = 1 }' \
  "$source_dir/docs/collections.md")
[ -n "$shown" ] || fail "docs/collections.md shows no systemd unit"
while IFS= read -r line; do
  [ -z "$line" ] || [ "$line" = ... ] ||
    grep -qxF -- "$line" "$schedule/$service" "$schedule/veskar-collection.timer" ||
    fail "docs/collections.md shows a line the units do not have: $line"
done <<<"$shown"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "systemd-analyze verify finds nothing in the units of examples/schedule; $rating"
