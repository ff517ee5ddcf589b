#!/usr/bin/env bash
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fuzz_seconds=${FUZZ_SECONDS:-60}
# TEST_PARTS: which parts run, any of "plain sanitizers tsan fuzz naming" (default: all of them).
parts=" ${TEST_PARTS:-plain sanitizers tsan fuzz naming} "
part() { [[ "$parts" == *" $1 "* ]]; }
export CTEST_OUTPUT_ON_FAILURE=1
status=0
summaries=()

configure_build() { # dir, extra cmake args... (BUILD_TARGET, when set, is built instead of everything)
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON "$@" >/dev/null &&
        cmake --build "$dir" --parallel "$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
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

build_and_test() { # title, summary name, dir, extra cmake args...
    local title=$1 name=$2 dir=$3
    shift 3
    echo "== build ($title)"
    if configure_build "$dir" "$@"; then
        run_suite "$name" "$dir"
    else
        echo "$name: build failed"
        status=1
        failed_all=$((failed_all + 1))
    fi
}

part plain && build_and_test "warnings as errors" "plain" build/test -DBUILD_BENCHMARKS=ON

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
part sanitizers && build_and_test "AddressSanitizer + UndefinedBehaviorSanitizer" "sanitizers" build/asan \
    -DENABLE_SANITIZERS=ON

# Only the tests that run threads (tests/CMakeLists.txt, target tsan_tests); the OpenMP runtime's own
# checker tool (Archer) is linked in, so its parallel regions are checked as they run.
part tsan && CC=clang CXX=clang++ BUILD_TARGET=tsan_tests build_and_test \
    "ThreadSanitizer, clang: the tests that run threads" "threads (ThreadSanitizer)" build/tsan \
    -DENABLE_TSAN=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

if part fuzz && [[ "$fuzz_seconds" != "0" ]]; then
    echo "== fuzzing (clang, libFuzzer, ${fuzz_seconds}s per target)"
    # Derived keys remembered (FUZZ_CHEAP_KEY_DERIVATION): the targets of encrypted files reach their readers.
    if CC=clang CXX=clang++ configure_build build/fuzz -DBUILD_FUZZERS=ON -DENABLE_SANITIZERS=ON -DBUILD_TESTING=OFF \
        -DFUZZ_CHEAP_KEY_DERIVATION=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; then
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

# The naming convention of .clang-tidy over every translation unit, headers included (clang-tidy on each
# of them: a part of its own rather than a ctest, as it takes longer than the rest of a build's suite).
if part naming && ! command -v clang-tidy-14 >/dev/null && ! command -v clang-tidy >/dev/null; then
    summaries+=("naming: skipped (clang-tidy is not installed)")
elif part naming; then
    echo "== naming convention (scripts/naming.py --check)"
    log=build/naming-check.log
    mkdir -p build
    if python3 scripts/naming.py --check --jobs "$(nproc)" >"$log" 2>&1; then
        passed_all=$((passed_all + 1))
        summaries+=("naming: $(grep -E '^naming.py: [0-9]+ translation units' "$log" | tail -n 1)")
    else
        grep -vE '^naming.py: [0-9]+/[0-9]+ translation units' "$log" | tail -n 60
        summaries+=("naming: FAILED (see $log)")
        failed_all=$((failed_all + 1))
        status=1
    fi
fi

echo
echo "== summary"
printf '%s\n' "${summaries[@]}"
echo "Total: $passed_all passed, $failed_all failed"
exit $status
