# Sourced by the benchmark scripts: a clock in seconds and the median of numbers read one per line.
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
