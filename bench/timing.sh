# Sourced by the benchmark scripts: a clock in seconds and the median of numbers read one per line.
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# Prints the requests, then waits (at most SECONDS) until FILE holds the answer of call ID: the
# end of the harness's input is its quit, which ends the looks still running. FILE must not
# exist before the harness starts writing it.
#   requests_until_answered ID FILE SECONDS REQUEST... | pelk-harness >FILE
requests_until_answered() {
  local id=$1 file=$2 seconds=$3 i=0
  shift 3
  printf '%s\n' "$@"
  while ! grep -qs "^{\"id\":$id," "$file" && [ "$i" -lt $((seconds * 100)) ]; do
    sleep 0.01
    i=$((i + 1))
  done
}
