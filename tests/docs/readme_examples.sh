#!/usr/bin/env bash
# Runs every example template the documentation shows and compares what it appends with what it
# shows; runs the opening session, the collection run, its cron line, the fail-fast loops (by
# /bin/sh), the dry run's record and the failure line of a name shown escaped as they are
# written; checks that the Task Scheduler's line is the Windows README's, and that every link
# between the README and docs/*.md leads to a file and a heading that are there.
#
# The snippets may sit in README.md or in any docs/*.md. An example is a marker line, then two
# fenced blocks (text between them is prose):
#   <!-- example: examples/NAME.ctl [SEPARATOR] -->
#   ```            the template, exactly as the file holds it (each line end is CR LF there)
#   ```            the text a run appends to the sample area's FILE_ID.DIZ (again CR LF)
# The run is `veskar AREA SEPARATOR` on a copy of examples/area with the dates of
# examples/area.dates. Every examples/*.ctl but the default VESKAR.CTL must be shown, and each
# result must keep FILE_ID.DIZ to the convention of at most 10 lines of 45 columns.
#
# The opening session follows `<!-- session: examples/NAME.ctl -->` in README.md: one block of
# `$ cat` and `$ veskar` commands with their output, for the sample area in /srv/files/util and
# the template installed in /usr/local/bin. The other snippets follow `<!-- collection -->`,
# `<!-- cron -->`, `<!-- loop -->`, `<!-- list loop -->`, `<!-- dry run -->` and
# `<!-- shown name -->`.
#
# Usage: readme_examples.sh VESKAR SOURCE_DIR
set -euo pipefail
veskar=$1
source_dir=$2
export TZ=UTC0 LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/veskar-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT

docs=("$source_dir/README.md" "$source_dir"/docs/*.md)

# Split the documents into work/N.marker, work/N.template and work/N.appended; work/N.where names
# the document. An example ends with its document.
awk -v out="$work" -v root="$source_dir" '
  FNR == 1 && n > 0 {
    if (inside) { print "unclosed block in example " n > "/dev/stderr"; exit 1 }
    if (blocks == 1) { print "example " n " has one block only" > "/dev/stderr"; exit 1 }
    blocks = 2
  }
  /^<!-- example: .* -->$/ {
    if (blocks == 1) { print "example " n " has one block only" > "/dev/stderr"; exit 1 }
    n++; blocks = 0; line = $0
    sub(/^<!-- example: /, "", line); sub(/ -->$/, "", line)
    print line > (out "/" n ".marker")
    where = FILENAME
    if (index(where, root "/") == 1) where = substr(where, length(root) + 2)
    print where > (out "/" n ".where")
    next
  }
  /^```/ {
    if (n == 0 || blocks == 2) next
    if (inside) { inside = 0; blocks++; next }
    inside = 1
    file = out "/" n "." (blocks == 0 ? "template" : "appended")
    printf "" > file
    next
  }
  inside && blocks < 2 { print > file }
  END {
    if (inside) { print "unclosed block in example " n > "/dev/stderr"; exit 1 }
    if (blocks == 1) { print "example " n " has one block only" > "/dev/stderr"; exit 1 }
  }
' "${docs[@]}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
crlf() { sed 's/$/\r/' "$1"; }

prepare_area() {
  rm -rf "$work/area"
  "$source_dir/scripts/sample-area" "$work/area"
}

mkdir "$work/bin"
cp "$veskar" "$work/bin/veskar"

count=0
shown=()
for marker in "$work"/*.marker; do
  [ -e "$marker" ] || break
  n=$(basename "$marker" .marker)
  read -r template separator <"$marker" || true
  count=$((count + 1))
  shown+=("$template")
  if [ ! -f "$work/$n.appended" ]; then
    fail "$template: $(cat "$work/$n.where") shows no appended text"
    continue
  fi
  if ! cmp -s <(crlf "$work/$n.template") "$source_dir/$template"; then
    fail "$template: the template $(cat "$work/$n.where") shows differs from the file"
    diff <(crlf "$work/$n.template" | od -c) <(od -c "$source_dir/$template") >&2 || true
  fi

  cp "$source_dir/$template" "$work/bin/VESKAR.CTL"
  prepare_area
  desc="$work/area/FILE_ID.DIZ"
  cp "$desc" "$work/before"
  stamp=$(stat -c %y "$desc")
  status=0
  "$work/bin/veskar" "$work/area" ${separator:+"$separator"} >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$work/out" ] || [ -s "$work/err" ]; then
    fail "$template: exit code $status, output: $(cat "$work/out" "$work/err")"
    continue
  fi
  tail -c +$(($(stat -c %s "$work/before") + 1)) "$desc" >"$work/got"
  if ! cmp -s "$work/before" <(head -c "$(stat -c %s "$work/before")" "$desc"); then
    fail "$template: the former text of FILE_ID.DIZ changed"
  fi
  if ! cmp -s <(crlf "$work/$n.appended") "$work/got"; then
    fail "$template: appends something other than $(cat "$work/$n.where") shows"
    diff <(crlf "$work/$n.appended" | od -c) <(od -c "$work/got") >&2 || true
  fi
  [ "$(stat -c %y "$desc")" = "$stamp" ] || fail "$template: the date of FILE_ID.DIZ changed"
  lines=$(tr -d '\r' <"$desc" | wc -l)
  widest=$(tr -d '\r' <"$desc" | awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }')
  [ "$lines" -le 10 ] || fail "$template: FILE_ID.DIZ has $lines lines after the run"
  [ "$widest" -le 45 ] || fail "$template: FILE_ID.DIZ has a line of $widest columns"
done

# The block after the marker line MARKER (a regular expression for the whole line), in the
# first document that has it.
block_after() {
  awk -v marker="$1" '
    FNR == 1 && found { exit }
    $0 ~ marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "${docs[@]}"
}

# The opening session, made again from a real run.
session_template=$(grep -hoE '^<!-- session: [^ ]+ -->$' "$source_dir/README.md" |
  sed -E 's/^<!-- session: ([^ ]+) -->$/\1/')
if [ -z "$session_template" ]; then
  fail "the README has no opening session"
else
  cp "$source_dir/$session_template" "$work/bin/VESKAR.CTL"
  prepare_area
  {
    echo '$ cat /usr/local/bin/VESKAR.CTL'
    tr -d '\r' <"$work/bin/VESKAR.CTL"
    echo '$ cat /srv/files/util/FILE_ID.DIZ'
    tr -d '\r' <"$work/area/FILE_ID.DIZ"
    echo '$ veskar /srv/files/util -'
    "$work/bin/veskar" "$work/area" - 2>&1 || echo "(exit code $?)"
    echo '$ cat /srv/files/util/FILE_ID.DIZ'
    tr -d '\r' <"$work/area/FILE_ID.DIZ"
  } >"$work/session"
  if ! diff <(block_after '^<!-- session: ') "$work/session" >&2; then
    fail "the opening session differs from a run of $session_template (the README's lines first)"
  fi
fi

# A collection in place of /srv/files: three areas, one of them inside another, and a directory
# without a description.
collection="$work/srv files"
make_collection() {
  rm -rf "$collection"
  for area in one two/deeper three; do "$source_dir/scripts/sample-area" "$collection/$area"; done
  mkdir -p "$collection/no description"
}
# Whether each area of the collection holds the text `times` times.
appended_times() {
  local area
  for area in one two/deeper three; do
    [ "$(grep -c '^Added 99-08-15' "$collection/$area/FILE_ID.DIZ")" -eq "$1" ] || return 1
  done
}
printf 'Added &D\r\n' >"$work/bin/VESKAR.CTL"

# The collection run, as written, twice: the second night adds nothing. A description without a
# final line end and one that ends in ^Z get the text on a line of its own, before the ^Z.
block_after '^<!-- collection -->$' >"$work/collection"
if ! grep -q -- '--recursive --replace --newline /srv/files -' "$work/collection"; then
  fail "the README has no collection run over /srv/files"
else
  make_collection
  truncate -s -2 "$collection/three/FILE_ID.DIZ"
  printf '\032' >>"$collection/two/deeper/FILE_ID.DIZ"
  touch -r "$collection/one/FILE_ID.DIZ" "$collection/three/FILE_ID.DIZ" \
    "$collection/two/deeper/FILE_ID.DIZ"
  sed "s|/srv/files|'$collection'|" "$work/collection" >"$work/collection.sh"
  for night in 1 2; do
    status=0
    PATH="$work/bin:$PATH" sh "$work/collection.sh" >"$work/collection.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] && [ ! -s "$work/collection.out" ] ||
      fail "the collection run ends with $status: $(cat "$work/collection.out")"
  done
  appended_times 1 || fail "two nights of the collection run did not give each area one text"
  tail -c 1 "$collection/two/deeper/FILE_ID.DIZ" | cmp -s - <(printf '\032') ||
    fail "the collection run did not keep the ^Z last"
fi
# The cron line and the systemd service run that same command, as the files in examples/ do.
cron=$(block_after '^<!-- cron -->$')
grep -qE '^30 3 \* \* \*  files  /usr/bin/veskar --recursive --replace --newline /srv/files -$' <<<"$cron" ||
  fail "the README's cron line is not the collection run: $cron"
[ "$(grep -v '^#' "$source_dir/examples/schedule/veskar.cron")" = "$cron" ] ||
  fail "examples/schedule/veskar.cron is not the README's cron line"
grep -qxF 'ExecStart=/usr/bin/veskar --recursive --replace --newline /srv/files -' \
  "$source_dir/examples/schedule/veskar-collection.service" ||
  fail "the systemd service does not run the collection run"
grep -qxF 'User=files' "$source_dir/examples/schedule/veskar-collection.service" ||
  fail "the systemd service does not run as the areas' owner"

# The Task Scheduler's line is the same in docs/ and the Windows README: it runs as a user with
# a password kept, so whether or not anybody is logged on, and appends standard error to a log.
schtasks_docs=$(grep -h '^schtasks ' "${docs[@]}" || true)
schtasks_windows=$(sed -n 's/\r$//; s/^  \(schtasks .*\)$/\1/p' "$source_dir/packaging/windows/README.txt")
[ -n "$schtasks_docs" ] && [ "$schtasks_docs" = "$schtasks_windows" ] ||
  fail "the schtasks lines differ: docs: $schtasks_docs; README.txt: $schtasks_windows"
grep -qE ' /RU [^ ]+ /RP \* ' <<<"$schtasks_docs" || fail "the schtasks line has no /RU and /RP: $schtasks_docs"
grep -qE '^schtasks .* /TR "cmd /c .* 2>>[^ ]+\.log"$' <<<"$schtasks_docs" ||
  fail "the schtasks line keeps no log of standard error: $schtasks_docs"

# The fail-fast loops, run as written by /bin/sh: each ends non-zero at a failure, naming the
# directory and veskar's exit code, and with 0 when every area took its text.
block_after '^<!-- loop -->$' >"$work/loop"
block_after '^<!-- list loop -->$' >"$work/list-loop"
if ! grep -q '/srv/files' "$work/loop"; then
  fail "the docs have no fail-fast loop over /srv/files"
elif ! grep -q '/etc/veskar/areas' "$work/list-loop"; then
  fail "the docs have no loop over a list of areas in /etc/veskar/areas"
else
  make_collection
  sed "s|/srv/files|'$collection'|" "$work/loop" >"$work/loop.sh"
  printf '%s\n' "$collection/one" "$collection/two/deeper" "$collection/three" >"$work/areas"
  sed "s|/etc/veskar/areas|'$work/areas'|" "$work/list-loop" >"$work/list-loop.sh"
  for loop in loop list-loop; do
    status=0
    PATH="$work/bin:$PATH" sh "$work/$loop.sh" >"$work/loop.out" 2>"$work/loop.err" || status=$?
    [ "$status" -eq 0 ] || fail "the $loop ends with $status over areas that all take the text"
  done
  appended_times 2 || fail "the loops did not append once each to every area"
  chmod a-w "$collection/two/deeper/FILE_ID.DIZ"
  for loop in loop list-loop; do
    status=0
    PATH="$work/bin:$PATH" sh "$work/$loop.sh" >"$work/loop.out" 2>"$work/loop.err" || status=$?
    if [ "$loop" = list-loop ]; then
      [ "$status" -eq 5 ] || fail "the $loop stopped at a read-only description ends with $status, not 5"
    else
      [ "$status" -ne 0 ] || fail "the $loop stopped at a read-only description ends with 0"
    fi
    grep -qxF "veskar: exit code 5 in $collection/two/deeper" "$work/loop.err" ||
      fail "the $loop does not name the directory: $(cat "$work/loop.err")"
  done
  chmod u+w "$collection/two/deeper/FILE_ID.DIZ"
fi

# The dry run's record for the sample area, made again from a real run.
block_after '^<!-- dry run -->$' >"$work/record"
cp "$source_dir/examples/VESKAR.CTL" "$work/bin/VESKAR.CTL"
prepare_area
path="$work/area/FILE_ID.DIZ"
record_shown=$(sed "s|/srv/files/util/FILE_ID.DIZ|$path|" "$work/record" | sed '1s/^[0-9]* /X /')
made=$("$work/bin/veskar" --dry-run "$work/area" - | tr -d '\r' | sed '1s/^[0-9]* /X /')
[ -n "$record_shown" ] && [ "$record_shown" = "$made" ] || fail "the dry run shows otherwise than the docs: $made"
[ "$(head -c 3 "$work/record")" = "27 " ] || fail "the docs' record has not the path's length"
[ "$("$work/bin/veskar" --dry-run "$work/area" - | head -1 | cut -d' ' -f1)" = "${#path}" ] ||
  fail "the dry run's record does not begin with the path's length"

# The failure line of a directory whose name would forge a line, made again from a real run.
block_after '^<!-- shown name -->$' >"$work/shown"
name=$(printf 'a\nveskar: 2000 directories: 2000 appended, 0 failed\033[8m')
mkdir -p "$work/names/$name"
printf 'desc\r\n' >"$work/names/$name/FILE_ID.DIZ"
chmod a-w "$work/names/$name/FILE_ID.DIZ"
status=0
"$work/bin/veskar" -r "$work/names" - 2>"$work/shown.err" || status=$?
[ "$status" -eq 5 ] || fail "the run over the forging name ends with $status, not 5"
[ -s "$work/shown" ] && cmp -s <(sed "s|/srv/files|$work/names|" "$work/shown") "$work/shown.err" ||
  fail "the forging name's failure line differs from the docs: $(cat -v "$work/shown.err")"

# The links between the documents: each relative link leads to a file of the checkout, and a
# link with #anchor to a heading of that document (as GitHub makes anchors of headings: lower
# case, punctuation dropped, blanks as hyphens). Links in code blocks and to the web are not
# looked at.
anchors_of() {
  awk '
    /^```/ { code = !code; next }
    !code && /^#+ / {
      line = tolower($0); sub(/^#+ /, "", line)
      gsub(/[^a-z0-9 _-]/, "", line); gsub(/ /, "-", line)
      print line
    }
  ' "$1"
}
links=0
for doc in "${docs[@]}"; do
  where=${doc#"$source_dir/"}
  while IFS= read -r target; do
    links=$((links + 1))
    path=${target%%#*}
    anchor=
    [ "$path" = "$target" ] || anchor=${target#*#}
    if [ -z "$path" ]; then
      file=$doc
    else
      file=$(dirname "$doc")/$path
    fi
    if [ ! -e "$file" ]; then
      fail "$where links to $target, which is not there"
    elif [ -n "$anchor" ] && ! anchors_of "$file" | grep -qxF "$anchor"; then
      fail "$where links to $target, whose document has no heading for #$anchor"
    fi
  done < <(awk '/^```/ { code = !code; next } !code' "$doc" |
    grep -oE '\]\([^)[:space:]]+\)' | sed -E 's/^\]\((.*)\)$/\1/' | grep -vE '^[a-z]+:' || true)
done
[ "$links" -ge 6 ] || fail "the README and docs link to one another only $links times"

[ "$count" -ge 3 ] || fail "the docs show $count examples, fewer than the three expected"
for file in "$source_dir"/examples/*.ctl; do
  name="examples/$(basename "$file")"
  [ "$name" = examples/VESKAR.CTL ] && continue
  printf '%s\n' "${shown[@]}" | grep -qxF "$name" || fail "$name is not shown in the docs"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s) in $count example(s) and $links link(s) of the docs" >&2
  exit 1
fi
echo "all $count examples append what the docs show; the session, the collection run and the" \
  "loops run as written; the failure line of a forging name is the one shown;" \
  "all $links links lead where they say"
