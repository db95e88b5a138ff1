#!/bin/sh
# The real-time suites (pseudo-terminals, processes, X windows) under load: a
# busy loop on every core beside them, RUNS times over, then every failure.
#   tests/stress.sh BUILD_DIR [RUNS]     (make test-stress)
set -u
build=$1
runs=${2:-3}
cores=$(nproc 2>/dev/null || echo 2)
log=$build/stress
rm -rf "$log"
mkdir -p "$log"

loops=""
stop_loops() { [ -z "$loops" ] || kill $loops 2>/dev/null; }
trap stop_loops EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$cores"); do
    sh -c 'while :; do :; done' &
    loops="$loops $!"
done

failures=0
for run in $(seq "$runs"); do
    # As `make test` runs them: the host suite in parallel, the windows alone.
    (cd "$build" && ctest -j "$cores" -L host --output-on-failure; ctest -L window --output-on-failure) \
        > "$log/run$run.txt" 2>&1
    failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) ([A-Za-z ]*)$/\1/p' "$log/run$run.txt")
    count=$(printf '%s' "$failed" | grep -c .)
    failures=$((failures + count))
    echo "stress run $run of $runs: $count failed"
    [ -z "$failed" ] || printf '%s\n' "$failed" | sed 's/^/    /'
done
echo "stress: $runs runs with $cores busy loops, $failures failures (logs in $log)"
[ "$failures" -eq 0 ]
