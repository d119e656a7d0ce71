# Tells from ctest's logs of one run whether every test that failed never
# started: a failure with no output at all, or with wine's own lines alone
# ("wine: ..."), which says nothing about the tools.
#   awk -f never-started.awk LastTest.log LastTestsFailed.log
# Prints each failed test as LastTestsFailed.log names it ("NUMBER:NAME")
# and exits 0 when all of them never started; exits 1, naming on standard
# error those that failed with output of their own, when any did or when
# no test failed. Tests are told apart by their numbers: a name may go on
# after a blank ("  # GetParam() = ...").
FILENAME == ARGV[1] && /^[0-9]+\/[0-9]+ Test: / {
  number = substr($1, 1, index($1, "/") - 1)
  next
}
FILENAME == ARGV[1] && /^Output:$/ {
  getline  # the line of dashes
  reading = 1
  printed = 0
  next
}
FILENAME == ARGV[1] && reading {
  if ($0 == "<end of output>") reading = 0
  else if ($0 !~ /^[[:space:]]*$/ && $0 !~ /^wine: /) printed = 1
  next
}
FILENAME == ARGV[1] && /^Test (Passed|Failed)/ {
  own_output[number] = printed
  next
}
FILENAME == ARGV[2] && /^[0-9]+:/ {
  failed = failed $0 "\n"
  ++failures
  number = substr($0, 1, index($0, ":") - 1)
  if (!(number in own_output) || own_output[number]) {
    print "failed with output of its own: " substr($0, index($0, ":") + 1) >"/dev/stderr"
    ++started
  }
}
END {
  if (failures == 0 || started > 0) exit 1
  printf "%s", failed
}
