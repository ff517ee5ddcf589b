#!/usr/bin/env bash
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fuzz_seconds=${FUZZ_SECONDS:-60}
export CTEST_OUTPUT_ON_FAILURE=1
status=0
summaries=()

configure_build() { # dir, extra cmake args...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON "$@" >/dev/null &&
        cmake --build "$dir" --parallel "$(nproc)"
}

run_suite() { # name, dir
    local name=$1 dir=$2 log
    log=$(mktemp)
    echo "== $name: tests"
    ctest --test-dir "$dir" --parallel "$(nproc)" --timeout 1500 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line
    line=$(grep -E "tests passed, [0-9]+ tests failed out of" "$log" | tail -n 1)
    summaries+=("$name: ${line:-no summary}")
    local total failed
    total=$(sed -nE 's/.*out of ([0-9]+).*/\1/p' <<<"$line")
    failed=$(sed -nE 's/.*passed, ([0-9]+) tests failed.*/\1/p' <<<"$line")
    passed_all=$((passed_all + ${total:-0} - ${failed:-0}))
    failed_all=$((failed_all + ${failed:-0}))
    rm -f "$log"
    [[ $rc -eq 0 && -n "$line" ]] || status=1
}
passed_all=0
failed_all=0

echo "== build (warnings as errors)"
if configure_build build/test -DBUILD_BENCHMARKS=ON; then
    run_suite "plain" build/test
else
    echo "build failed"
    status=1
    failed_all=$((failed_all + 1))
fi

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if configure_build build/asan -DENABLE_SANITIZERS=ON; then
    run_suite "sanitizers" build/asan
else
    echo "sanitizer build failed"
    status=1
    failed_all=$((failed_all + 1))
fi

if [[ "$fuzz_seconds" != "0" ]]; then
    echo "== fuzzing (clang, libFuzzer, ${fuzz_seconds}s per target)"
    if CC=clang CXX=clang++ configure_build build/fuzz -DBUILD_FUZZERS=ON -DENABLE_SANITIZERS=ON -DBUILD_TESTING=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; then
        for fuzzer in build/fuzz/fuzz/fuzz_*; do
            [[ -f "$fuzzer" && -x "$fuzzer" ]] || continue
            name=${fuzzer##*/fuzz_}
            work=$(mktemp -d)
            [[ -d "fuzz/corpus/$name" ]] && cp -r "fuzz/corpus/$name/." "$work/"
            echo "-- $name"
            if "$fuzzer" "$work" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -timeout=20 \
                -artifact_prefix="build/fuzz/crash-$name-" >"build/fuzz/$name.log" 2>&1; then
                passed_all=$((passed_all + 1))
                summaries+=("fuzz $name: $(grep -E '^Done [0-9]+ runs' "build/fuzz/$name.log" | tail -n 1)")
            else
                tail -n 40 "build/fuzz/$name.log"
                summaries+=("fuzz $name: FAILED (see build/fuzz/$name.log)")
                failed_all=$((failed_all + 1))
                status=1
            fi
            rm -rf "$work"
        done
    else
        echo "fuzz build failed"
        status=1
        failed_all=$((failed_all + 1))
    fi
fi

echo
echo "== summary"
printf '%s\n' "${summaries[@]}"
echo "Total: $passed_all passed, $failed_all failed"
exit $status
