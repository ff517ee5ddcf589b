#!/usr/bin/env bash
# A long fuzzing run, outside CI: every libFuzzer target from its corpus fuzz/corpus/<Name>/, as many at
# once as there are cores. What a target finds is merged into its corpus and the corpus minimised
# (libFuzzer -merge=1; the named seeds, which say what they test, are always kept). Prints per target
# the inputs run, the coverage (edges "cov" and features "ft"), the corpus size before and after and
# the findings (crash, leak, timeout or out-of-memory inputs, kept in the build folder).
#
#   scripts/fuzz-long.sh [SECONDS-PER-TARGET | --runs N]      (default: 600 seconds per target)
#
# Environment:
#   FUZZ_TARGETS        extended regex of the target names to run (default: every target)
#   FUZZ_JOBS           targets at once (default: the core count)
#   FUZZ_BUILD_DIR      the fuzz build (default build/fuzz-long)
#   FUZZ_CHEAP_KEYS     ON (default): the build remembers derived keys (FUZZ_CHEAP_KEY_DERIVATION), so
#                       the targets of encrypted files spend their time in the readers; OFF: the plain
#                       key derivation of every other build
#   FUZZ_KEEP_CORPUS=1  measure only: the corpus is left as it is
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

limit=(-max_total_time=600)
case "${1:-}" in
--runs)
    [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS-PER-TARGET | --runs N]" >&2; exit 2; }
    limit=(-runs="$2")
    ;;
"") ;;
*)
    [[ "$1" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS-PER-TARGET | --runs N]" >&2; exit 2; }
    limit=(-max_total_time="$1")
    ;;
esac
jobs=${FUZZ_JOBS:-$(nproc)}
build=${FUZZ_BUILD_DIR:-build/fuzz-long}
cheap=${FUZZ_CHEAP_KEYS:-ON}
pattern=${FUZZ_TARGETS:-.}

echo "== build ($build, cheap key derivation $cheap)"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBUILD_FUZZERS=ON -DENABLE_SANITIZERS=ON \
    -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DFUZZ_CHEAP_KEY_DERIVATION="$cheap" >/dev/null || exit 1
cmake --build "$build" --parallel "$jobs" || exit 1

out=$build/fuzz-long
mkdir -p "$out"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

count_files() { find "$1" -type f | wc -l; }

# A corpus file named by libFuzzer: the SHA-1 of its content.
is_hash_name() { [[ "$1" =~ ^[0-9a-f]{40}$ ]]; }

fuzz_one() { # name
    local name=$1 fuzzer=$build/fuzz/fuzz_$1 corpus=fuzz/corpus/$1
    local work=$out/$name.work log=$out/$name.log
    rm -rf "$work" "$out/$name".crash-* "$out/$name".leak-* "$out/$name".timeout-* "$out/$name".oom-*
    mkdir -p "$work/new" "$work/min" "$corpus"
    local before
    before=$(count_files "$corpus")
    local seconds_start=$SECONDS rc=0
    "$fuzzer" "$work/new" "$corpus" "${limit[@]}" -rss_limit_mb=4096 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$out/$name." >"$log" 2>&1 || rc=$?
    local elapsed=$((SECONDS - seconds_start))
    local runs cov ft
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)
    [[ -n "$runs" ]] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#') # stopped by a finding
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
    local findings
    findings=$(find "$out" -maxdepth 1 -name "$name.*-*" -type f | wc -l)
    local after=$before
    if [[ -z "${FUZZ_KEEP_CORPUS:-}" ]]; then
        # Minimise over the old corpus and the new inputs; then the named seeds plus what the minimised
        # set holds beyond them.
        if "$fuzzer" -merge=1 "$work/min" "$corpus" "$work/new" -rss_limit_mb=4096 -timeout=20 \
            >"$out/$name.merge.log" 2>&1; then
            local named=()
            for f in "$corpus"/*; do
                [[ -f "$f" ]] || continue
                if is_hash_name "${f##*/}"; then rm -f "$f"; else named+=("$(sha1sum <"$f" | cut -d' ' -f1)"); fi
            done
            for f in "$work/min"/*; do
                [[ -f "$f" ]] || continue
                local h=${f##*/} skip=
                for n in "${named[@]}"; do [[ "$n" == "$h" ]] && skip=1; done
                [[ -n "$skip" ]] || cp "$f" "$corpus/$h"
            done
        else
            echo "merge of $name failed (see $out/$name.merge.log)" >&2
        fi
        after=$(count_files "$corpus")
    fi
    rm -rf "$work"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${runs:-?}" "$elapsed" "${cov:-?}" "${ft:-?}" "$before" \
        "$after" "$findings$([[ $rc -ne 0 ]] && echo " (exit $rc)")" >"$out/$name.result"
}

names=()
for fuzzer in "$build"/fuzz/fuzz_*; do
    [[ -f "$fuzzer" && -x "$fuzzer" ]] || continue
    name=${fuzzer##*/fuzz_}
    [[ "$name" =~ $pattern ]] && names+=("$name")
done
echo "== fuzzing ${#names[@]} targets, ${limit[*]} each, $jobs at once"
for name in "${names[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
    echo "-- $name"
    fuzz_one "$name" &
done
wait

echo
status=0
table=$'target\tinputs\tseconds\tinputs/s\tcov (edges)\tft (features)\tcorpus before\tcorpus after\tfindings\n'
for name in "${names[@]}"; do
    IFS=$'\t' read -r n runs secs cov ft before after findings <"$out/$name.result"
    rate='?'
    [[ "$runs" =~ ^[0-9]+$ && "$secs" -gt 0 ]] && rate=$((runs / secs))
    table+="$n"$'\t'"$runs"$'\t'"$secs"$'\t'"$rate"$'\t'"$cov"$'\t'"$ft"$'\t'"$before"$'\t'"$after"$'\t'"$findings"$'\n'
    [[ "$findings" == "0" ]] || status=1
done
printf '%s' "$table" | column -t -s $'\t'
[[ $status -eq 0 ]] || echo "findings: see $out/<target>.{crash,leak,timeout,oom}-* and $out/<target>.log"
exit $status
