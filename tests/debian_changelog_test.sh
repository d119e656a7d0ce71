#!/usr/bin/env bash
# packaging/debian-changelog.awk on a small CHANGELOG.md: an entry a release
# section, whatever the form of its heading; "Unreleased" left out; the
# groups, links and wrapping of the items; and the failures when the newest
# release is not the package's version or there is no release at all.
#   debian_changelog_test.sh AWK_SCRIPT
set -euo pipefail
script=$1
source "$(dirname "$0")/support/checks.sh"
changelog() { awk -f "$script" -v package=tools -v version="$1" -v contact='M <m@x>' "$2"; }

cat >"$scratch/CHANGELOG.md" <<'MD'
# Changelog

Some words before the first section.

## Unreleased

- Not released yet.

## [2.0.0] - 2027-01-05

### Added

- One item with a [link](docs/a.md) and words enough to be wrapped at the
  seventy-eighth column of the entry, the second line joined to the first.

### Fixed

- A fix.

## 1.0.0 (2026-12-24)

The first version.
MD
cat >"$scratch/want" <<'TXT'
tools (2.0.0) unstable; urgency=medium

  * Added: One item with a link and words enough to be wrapped at the
    seventy-eighth column of the entry, the second line joined to the first.
  * Fixed: A fix.

 -- M <m@x>  Tue, 05 Jan 2027 00:00:00 +0000

tools (1.0.0) unstable; urgency=medium

  * The first version.

 -- M <m@x>  Thu, 24 Dec 2026 00:00:00 +0000
TXT
changelog 2.0.0 "$scratch/CHANGELOG.md" >"$scratch/got" || fail "the changelog of version 2.0.0 was not made"
diff -u "$scratch/want" "$scratch/got" || fail "the changelog differs from the expected one"

if changelog 2.0.1 "$scratch/CHANGELOG.md" >/dev/null 2>"$scratch/err"; then
  fail "a newest release 2.0.0 passed for version 2.0.1"
fi
grep -q "newest release of .* is 2.0.0, the package's version 2.0.1" "$scratch/err" || fail "no message: $(cat "$scratch/err")"
printf '# Changelog\n\n## Unreleased\n\n- Only this.\n' >"$scratch/none.md"
if changelog 1.0.0 "$scratch/none.md" >/dev/null 2>&1; then fail "a changelog without a release passed"; fi

finish "changelog"
