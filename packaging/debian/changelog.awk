# Turns the project's CHANGELOG.md into the changelog of a native Debian package: each section
# "## VERSION - YYYY-MM-DD" becomes an entry for that version and day, holding the section's
# text with its paragraphs and list items wrapped to 76 columns and indented by two spaces, as
# Debian's format asks. A section "## Unreleased" becomes an entry for the version being
# packaged, distribution UNRELEASED, dated by the variable now. What comes before the first
# section is left out.
#
# Variables: package, version, maintainer ("Name <address>"), now (an RFC 5322 date).
BEGIN {
  WIDTH = 76
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", MONTHS, " ")
  split("Sun Mon Tue Wed Thu Fri Sat", DAYS, " ")
  entries = 0
}

# The RFC 5322 form of a day given as YYYY-MM-DD, at midnight UTC; Sakamoto's method gives the
# day of the week.
function rfc_date(day,    part, y, m, d, shift) {
  split(day, part, "-")
  y = part[1] + 0; m = part[2] + 0; d = part[3] + 0
  split("0 3 2 5 0 3 5 1 4 6 2 4", shift, " ")
  if (m < 3) y -= 1
  weekday = (y + int(y / 4) - int(y / 100) + int(y / 400) + shift[m] + d) % 7
  return sprintf("%s, %02d %s %04d 00:00:00 +0000", DAYS[weekday + 1], d, MONTHS[m], part[1])
}

# Writes the paragraph gathered so far: a blank line first if one stood before it in
# CHANGELOG.md or it opens its entry, then its words, the first line after its list marker and
# the next ones lined up under the first word.
function flush(    pieces, piece, count, word, i, line, hang) {
  if (text == "") return
  if (gap || opening) print ""
  pieces = split(text, piece, " ")
  # A code span in backquotes stays on one line, spaces and all.
  count = 0
  for (i = 1; i <= pieces; i++) {
    if (count > 0 && gsub(/`/, "`", word[count]) % 2 == 1) word[count] = word[count] " " piece[i]
    else word[++count] = piece[i]
  }
  hang = sprintf("%" length(marker) "s", "")
  line = marker word[1]
  for (i = 2; i <= count; i++) {
    if (length(line) + 1 + length(word[i]) > WIDTH) {
      print "  " line
      line = hang word[i]
    } else {
      line = line " " word[i]
    }
  }
  print "  " line
  text = ""
  marker = ""
  opening = 0
}

function close_entry() {
  flush()
  if (entries > 0) printf "\n -- %s  %s\n", maintainer, date
}

/^## / {
  close_entry()
  if (entries > 0) print ""
  heading = substr($0, 4)
  if (heading == "Unreleased") {
    printf "%s (%s) UNRELEASED; urgency=medium\n", package, version
    date = now
  } else if (heading ~ /^[^ ]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
    split(heading, field, " ")
    printf "%s (%s) unstable; urgency=medium\n", package, field[1]
    date = rfc_date(field[3])
  } else {
    print "CHANGELOG.md: a section is neither \"## VERSION - YYYY-MM-DD\" nor \"## Unreleased\": " \
      $0 > "/dev/stderr"
    failed = 1
    exit 1
  }
  entries++
  opening = 1
  gap = 0
  next
}

entries == 0 { next }

/^[ \t]*$/ {
  flush()
  blank = 1
  next
}

{
  # A list item, "- " or "1. ", starts a paragraph of its own, as does a line after a blank one;
  # any other line goes on with the paragraph before it.
  line = $0
  if (match(line, /^(- |[0-9]+\. )/)) {
    flush()
    marker = substr(line, 1, RLENGTH)
    line = substr(line, RLENGTH + 1)
  }
  if (text == "") {
    gap = blank
  }
  blank = 0
  sub(/^[ \t]+/, "", line)
  text = text == "" ? line : text " " line
}

END {
  if (failed) exit 1
  close_entry()
}
