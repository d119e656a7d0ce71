# Writes the Debian changelog of the package from CHANGELOG.md, one entry a
# release section, newest first as CHANGELOG.md has them:
#
#   awk -f debian-changelog.awk -v package=NAME -v version=VERSION \
#     -v contact="NAME <ADDRESS>" CHANGELOG.md > changelog
#
# A release section is a heading "## VERSION - YYYY-MM-DD" (the version may
# stand in brackets, "## [1.1.0] - 2026-12-25", and the date in
# parentheses); any other "## " heading, such as "## Unreleased", is no
# release and is left out with what stands under it. Each item of a release
# becomes a "  * " line of the entry, after the name of the "### " group it
# stands in ("Added: ..."), links reduced to their text and the words
# wrapped within 78 columns; a paragraph that is no item becomes one. The
# entry's date is the section's, at midnight UTC. The newest release must be
# VERSION, the package's, so that the two cannot drift; the script fails
# otherwise, and when no section is a release.

function weekday_of(year, month, day,    offsets) {
  # 0 is Sunday (Sakamoto's method).
  split("0 3 2 5 0 3 5 1 4 6 2 4", offsets, " ")
  if (month < 3) year -= 1
  return (year + int(year / 4) - int(year / 100) + int(year / 400) + offsets[month] + day) % 7
}

function date_line(date,    parts, days, months) {
  split(date, parts, "-")
  split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
  return sprintf("%s, %s %s %s 00:00:00 +0000", days[weekday_of(parts[1] + 0, parts[2] + 0, parts[3] + 0) + 1],
                 parts[3], months[parts[2] + 0], parts[1])
}

# "[text](target)" becomes "text".
function without_links(text,    link, label) {
  while (match(text, /\[[^]]*\]\([^)]*\)/)) {
    link = substr(text, RSTART, RLENGTH)
    label = substr(link, 2, index(link, "](") - 2)
    text = substr(text, 1, RSTART - 1) label substr(text, RSTART + RLENGTH)
  }
  return text
}

function print_wrapped(text,    words, count, k, line) {
  count = split(text, words, " ")
  line = "  *"
  for (k = 1; k <= count; ++k) {
    if (line != "  *" && line != "   " && length(line) + 1 + length(words[k]) > 78) {
      print line
      line = "   "
    }
    line = line " " words[k]
  }
  print line
}

function end_item() {
  if (item != "") print_wrapped((group != "" ? group ": " : "") without_links(item))
  item = ""
}

function end_entry() {
  end_item()
  if (in_release) printf "\n -- %s  %s\n", contact, date_line(release_date)
  in_release = 0
}

/^## / {
  end_entry()
  heading = substr($0, 4)
  if (match(heading, /^\[?[0-9]+\.[0-9]+\.[0-9]+[^] ]*/) && match(heading, /[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]/)) {
    release_date = substr(heading, RSTART, RLENGTH)
    match(heading, /^\[?[0-9]+\.[0-9]+\.[0-9]+[^] ]*/)
    release = substr(heading, RSTART, RLENGTH)
    sub(/^\[/, "", release)
    if (releases == 0 && release != version) {
      printf "debian-changelog.awk: the newest release of %s is %s, the package's version %s\n", FILENAME, release,
             version > "/dev/stderr"
      failed = 1
      exit 1
    }
    if (releases > 0) print ""
    ++releases
    printf "%s (%s) unstable; urgency=medium\n\n", package, release
    in_release = 1
    group = ""
  }
  next
}
!in_release { next }
/^### / { end_item(); group = substr($0, 5); next }
/^[ \t]*$/ { end_item(); next }
/^- / { end_item(); item = substr($0, 3); next }
{
  line = $0
  sub(/^[ \t]+/, "", line)
  item = item == "" ? line : item " " line
}
END {
  if (failed) exit 1
  end_entry()
  if (releases == 0) {
    printf "debian-changelog.awk: %s has no release section\n", FILENAME > "/dev/stderr"
    exit 1
  }
}
