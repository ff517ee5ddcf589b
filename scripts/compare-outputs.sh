#!/usr/bin/env bash
# Compares what two revisions show: every `quantello info` and `quantello simulate` answer (standard
# output, standard error and exit code; first choice, logit and randomized first choice) over the demo
# project and the shared golden samples, and every TXT copy and grid text of the viewer's windows over
# the demo project (scripts/compare/DumpWindowTexts.cpp, the same dump program on both sides). Says "identical" or lists what differs.
#
#   scripts/compare-outputs.sh REV_A REV_B        e.g.  scripts/compare-outputs.sh 75f0aef HEAD
#
# Each revision is checked out as a git worktree under $COMPARE_DIR (default build/compare/<commit>)
# and built there (targets quantello, demo_project and dump_window_texts; ccache makes a known tree
# cheap; the worktrees are kept for the next run). The outputs go to $COMPARE_DIR/out-<commit>.
# The shared samples are read from ../shared/samples beside the repository.
# Exit code: 0 identical, 1 different, 2 failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [[ $# -ne 2 ]]; then
    echo "usage: scripts/compare-outputs.sh REV_A REV_B" >&2
    exit 2
fi
compare_dir=${COMPARE_DIR:-$root/build/compare}
samples=$root/../shared/samples
jobs=${JOBS:-2}
mkdir -p "$compare_dir"
compare_dir=$(cd "$compare_dir" && pwd)
dump_dir=$root/scripts/compare

# Checks out and builds REV; prints the build folder.
build_revision() {
    local rev=$1 sha wt
    sha=$(git rev-parse --verify "$rev^{commit}")
    wt=$compare_dir/$sha
    if [[ ! -d $wt ]]; then
        git worktree add --detach "$wt" "$sha" >&2
    fi
    # The same dump program on both sides: this checkout's copy.
    rm -rf "$wt/scripts/compare"
    mkdir -p "$wt/scripts"
    cp -r "$dump_dir" "$wt/scripts/compare"
    if [[ ! -d "$wt/src/model/data" ]]; then
        # A revision from before the sub-folders: its headers sit flat under each layer.
        sed -i -E 's#"(model|windows)/[a-z]+/(KJ[A-Za-z0-9_]+\.h)"#"\1/\2"#' "$wt/scripts/compare/DumpWindowTexts.cpp"
    fi
    if ! grep -q 'scripts/compare/DumpWindowTexts.cmake' "$wt/CMakeLists.txt"; then
        printf '\ninclude(scripts/compare/DumpWindowTexts.cmake)\n' >>"$wt/CMakeLists.txt"
    fi
    # The same folder layout as a worktree's own build (build/test), so that ccache finds its objects.
    cmake -S "$wt" -B "$wt/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON \
        -DBUILD_BENCHMARKS=ON >"$compare_dir/$sha.configure.log" 2>&1 ||
        { echo "configure of $rev failed: $compare_dir/$sha.configure.log" >&2; return 1; }
    cmake --build "$wt/build/test" -j"$jobs" --target quantello demo_project dump_window_texts \
        >"$compare_dir/$sha.build.log" 2>&1 ||
        { echo "build of $rev failed: $compare_dir/$sha.build.log" >&2; return 1; }
    echo "$wt/build/test"
}

# Runs one command line; writes NAME.out, NAME.err and NAME.code.
run_case() {
    local out=$1 name=$2
    shift 2
    local code=0
    "$@" >"$out/$name.out" 2>"$out/$name.err" || code=$?
    echo "$code" >"$out/$name.code"
}

# All outputs of one build into OUT.
collect() {
    local build=$1 out=$2 tool work
    tool=$build/src/quantello
    [[ -x $tool ]] || tool=$(find "$build" -name quantello -type f -perm -u+x | head -1)
    rm -rf "$out"
    mkdir -p "$out/cli" "$out/windows"
    work=$(mktemp -d)
    # Scratch copies: the viewer writes its side files beside the project at exit, and the paths in
    # the messages are the same on both sides.
    cp -r "$build/projects/demo" "$work/demo"
    mkdir -p "$work/golden"
    cp "$samples"/golden.ztw "$samples"/golden.zwn "$samples"/golden.zwp "$samples"/golden.zwa "$work/golden/"
    (
        cd "$work"
        unset QUANTELLO_THREADS
        export LC_ALL=C.UTF-8 XDG_CONFIG_HOME=$work/config
        local p lang
        for p in demo/demo golden/golden; do
            local n=${p#*/}
            for lang in en pl; do
                run_case "$out/cli" "$n.info.$lang" "$tool" info "$p.ztw" --lang "$lang"
                run_case "$out/cli" "$n.simulate.$lang" "$tool" simulate "$p.ztw" --report "$p.zwp" --lang "$lang"
            done
            run_case "$out/cli" "$n.simulate.plain" "$tool" simulate "$p.ztw"
            run_case "$out/cli" "$n.simulate.base" "$tool" simulate "$p.ztw" --base "$p.zwn" --report "$p.zwp"
            run_case "$out/cli" "$n.simulate.weight-none" "$tool" simulate "$p.ztw" --report "$p.zwp" --weight none
            run_case "$out/cli" "$n.simulate.weight-1" "$tool" simulate "$p.ztw" --report "$p.zwp" --weight 1
            run_case "$out/cli" "$n.simulate.weight-bad" "$tool" simulate "$p.ztw" --weight 9
            run_case "$out/cli" "$n.simulate.epsilon" "$tool" simulate "$p.ztw" --report "$p.zwp" --epsilon 0.05
            run_case "$out/cli" "$n.simulate.epsilon-0" "$tool" simulate "$p.ztw" --report "$p.zwp" --epsilon 0
            run_case "$out/cli" "$n.simulate.threads-1" "$tool" simulate "$p.ztw" --report "$p.zwp" --threads 1
            run_case "$out/cli" "$n.simulate.threads-2" "$tool" simulate "$p.ztw" --report "$p.zwp" --threads 2
            run_case "$out/cli" "$n.simulate.compare-01" "$tool" simulate "$p.ztw" --report "$p.zwp" --compare 0,1
            run_case "$out/cli" "$n.simulate.compare-10" "$tool" simulate "$p.ztw" --report "$p.zwp" --compare 1,0
            run_case "$out/cli" "$n.simulate.compare-12" "$tool" simulate "$p.ztw" --report "$p.zwp" --compare 1,2
            run_case "$out/cli" "$n.simulate.compare-bad" "$tool" simulate "$p.ztw" --compare 0,7
            run_case "$out/cli" "$n.simulate.filter-bad" "$tool" simulate "$p.ztw" --filter NOSUCH=1
            run_case "$out/cli" "$n.simulate.flex-bad" "$tool" simulate "$p.ztw" --flex NOSUCH
            run_case "$out/cli" "$n.simulate.report-missing" "$tool" simulate "$p.ztw" --report nosuch.zwp
            # The share rules beyond first choice, alone and with what reads the records' share rows (the
            # comparison, the segments, the ranges), their fit to the market and their parameters.
            for rule in logit rfc; do
                run_case "$out/cli" "$n.simulate.$rule" "$tool" simulate "$p.ztw" --report "$p.zwp" --rule "$rule"
                run_case "$out/cli" "$n.simulate.$rule-rows" "$tool" simulate "$p.ztw" --report "$p.zwp" \
                    --rule "$rule" --compare 0,1 --by REGION --flex PRICE --threads 2 --lang pl
                run_case "$out/cli" "$n.simulate.$rule-ci" "$tool" simulate "$p.ztw" --report "$p.zwp" \
                    --rule "$rule" --ci 0.95 --replicates 50 --seed 3
                run_case "$out/cli" "$n.simulate.$rule-fit" "$tool" simulate "$p.ztw" --report "$p.zwp" \
                    --rule "$rule" --fit-scale
            done
            run_case "$out/cli" "$n.simulate.logit-scale" "$tool" simulate "$p.ztw" --report "$p.zwp" --rule logit \
                --scale 2.5 --epsilon 0
            run_case "$out/cli" "$n.simulate.rfc-params" "$tool" simulate "$p.ztw" --report "$p.zwp" --rule rfc \
                --draws 7 --attribute-error 0.5 --product-error 2 --seed 9 --threads 1
            run_case "$out/cli" "$n.simulate.rule-bad" "$tool" simulate "$p.ztw" --rule logit --scale 0
        done
        # Files that are no project container.
        printf 'ORVA' >short.ztw
        run_case "$out/cli" missing.info "$tool" info nosuch.ztw
        run_case "$out/cli" short.info "$tool" info short.ztw
        run_case "$out/cli" short.simulate "$tool" simulate short.ztw --lang pl
        run_case "$out/cli" side-file.info "$tool" info golden/golden.zwn
        run_case "$out/cli" side-file.simulate "$tool" simulate golden/golden.zwp --lang pl
        # Options that name the study's own variables and attributes.
        run_case "$out/cli" demo.simulate.filter "$tool" simulate demo/demo.ztw --report demo/demo.zwp --filter REGION=1,3
        run_case "$out/cli" demo.simulate.filter2 "$tool" simulate demo/demo.ztw --report demo/demo.zwp \
            --filter REGION=2 --filter AGE=1,2 --weight 1 --lang pl
        run_case "$out/cli" demo.simulate.all "$tool" simulate demo/demo.ztw --base demo/demo.zwn --report demo/demo.zwp \
            --weight none --filter FREQ=1,2 --epsilon 0.01 --threads 1 --flex PRICE --compare 0,2 --lang pl
        for attr in BRAND FLAVOUR PACK SUGAR PROCESS PRICE; do
            run_case "$out/cli" "demo.simulate.flex-$attr" "$tool" simulate demo/demo.ztw --report demo/demo.zwp --flex "$attr"
        done
        run_case "$out/cli" golden.simulate.filter "$tool" simulate golden/golden.ztw --report golden/golden.zwp \
            --filter REGION=1,3 --weight none --epsilon 0.05
        run_case "$out/cli" golden.simulate.filter2 "$tool" simulate golden/golden.ztw --report golden/golden.zwp \
            --filter REGION=2 --filter AGE=1 --lang pl
        run_case "$out/cli" golden.simulate.all "$tool" simulate golden/golden.ztw --base golden/golden.zwn \
            --report golden/golden.zwp --weight 1 --filter AGE=2 --epsilon 0.01 --threads 2 --flex PRICE --compare 0,1 --lang pl
        for attr in BRAND SIZE ROAST PRICE; do
            run_case "$out/cli" "golden.simulate.flex-$attr" "$tool" simulate golden/golden.ztw --report golden/golden.zwp --flex "$attr"
        done
        # The windows over a fresh scratch copy of the demo.
        rm -rf demo && cp -r "$build/projects/demo" demo
        run_case "$out" windows-dump "$build/dump_window_texts" "$work/demo/demo.ztw" "$work/demo/demo.zwp" "$out/windows"
    )
    rm -rf "$work"
}

build_a=$(build_revision "$1") || exit 2
build_b=$(build_revision "$2") || exit 2
sha_a=$(git rev-parse --short "$1^{commit}")
sha_b=$(git rev-parse --short "$2^{commit}")
out_a=$compare_dir/out-$sha_a
out_b=$compare_dir/out-$sha_b
collect "$build_a" "$out_a"
collect "$build_b" "$out_b"
for out in "$out_a" "$out_b"; do
    if [[ $(cat "$out/windows-dump.code") != 0 ]]; then
        echo "the window dump failed in $out:" >&2
        cat "$out/windows-dump.err" >&2
        exit 2
    fi
done
count=$(find "$out_a" -type f | wc -l)
if diff -r "$out_a" "$out_b" >"$compare_dir/diff-$sha_a-$sha_b.txt"; then
    echo "identical: $sha_a and $sha_b give the same $count outputs ($out_a, $out_b)"
    exit 0
fi
echo "DIFFERENT: $sha_a and $sha_b; files that differ:"
diff -rq "$out_a" "$out_b" | sed 's/^/  /'
echo "full diff: $compare_dir/diff-$sha_a-$sha_b.txt"
exit 1
