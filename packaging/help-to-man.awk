# Turns vexa-cli's --help into its manual page, so that the two cannot
# drift: the usage lines become the synopsis, the first paragraph the
# description, the indented option lines the options, and a paragraph that
# begins "Exit status:" its section.
#
#   vexa-cli --help | awk -v version=1.0.0 -v date=2026-12-14 -f help-to-man.awk
function roff(line) {
  gsub(/\\/, "\\e", line)
  gsub(/-/, "\\-", line)
  sub(/^[.']/, "\\\\&&", line)
  return line
}
BEGIN {
  print ".TH VEXA\\-CLI 1 \"" date "\" \"vexa-cli " version "\" \"User Commands\""
  print ".SH NAME"
  print "vexa\\-cli \\- list and download the pictures of an album or user page from a terminal"
  print ".SH SYNOPSIS"
  print ".nf"
  paragraph = 0
}
/^$/ {
  if (paragraph == 0) print ".fi"
  paragraph++
  started = 0
  next
}
paragraph == 0 {
  sub(/^usage: /, "")
  sub(/^       /, "")
  print roff($0)
  next
}
/^  -/ {
  if (!options) print ".SH OPTIONS"
  options = 1
  tag = substr($0, 3, 20)
  sub(/ +$/, "", tag)
  print ".TP"
  print ".B " roff(tag)
  text = substr($0, 23)
  if (text != "") print roff(text)
  next
}
/^                      / {
  sub(/^ +/, "")
  print roff($0)
  next
}
!started {
  started = 1
  if (paragraph == 1) {
    print ".SH DESCRIPTION"
  } else if (sub(/^Exit status: /, "")) {
    print ".SH \"EXIT STATUS\""
  } else {
    print ".PP"
  }
}
{ print roff($0) }
END {
  print ".SH \"SEE ALSO\""
  print ".BR vexa (1)"
}
