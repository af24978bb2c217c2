#!/usr/bin/env bash
# run-fuzz.sh -- runs one libFuzzer target for a bounded time, starting from its committed
# corpus (seeds and kept crash inputs), and fails on any finding.
#
# Usage: run-fuzz.sh TARGET CORPUS ?libFuzzer option ...?
# FUZZ_SECONDS sets the time (default 5).  New inputs go to work/NAME beside the target, crash
# inputs to artifacts/NAME-*, the log to NAME.log and the final statistics to NAME.stats.
# Exit status: 0 when nothing was found, 77 when the target skipped itself, 1 otherwise.
# A crash input, once its fault is mended, is copied into tests/fuzz/corpus/NAME/ (named
# crash-*), where every later run, and the replay test of every other build, feeds it again.
set -uo pipefail
target=$1
corpus=$2
shift 2
seconds=${FUZZ_SECONDS:-5}
name=$(basename "$target")
dir=$(dirname "$target")
mkdir -p "$dir/work/$name" "$dir/artifacts"

"$target" -max_total_time="$seconds" -print_final_stats=1 -error_exitcode=1 \
    -timeout_exitcode=1 -artifact_prefix="$dir/artifacts/$name-" "$@" \
    "$dir/work/$name" "$corpus" > "$dir/$name.log" 2>&1
status=$?

grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb|new_units_added)' \
    "$dir/$name.log" | sed "s/^/$name /" > "$dir/$name.stats"
cat "$dir/$name.stats"
if [ "$status" -eq 77 ]; then
    tail -n 1 "$dir/$name.log"
    exit 77
fi
if [ "$status" -ne 0 ]; then
    tail -n 60 "$dir/$name.log"
    echo "$name: finding (exit status $status); crash input under $dir/artifacts/"
    exit 1
fi
