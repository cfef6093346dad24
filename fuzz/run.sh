#!/bin/bash
# Runs every fuzz harness of a fuzz build, `jobs` at a time, and prints executions, their rate
# and crashes per harness. Two ways:
#
# fuzz/run.sh <build dir> <seconds per harness> <jobs> [harness ...]
#   Exploration: each harness runs for the given time from a random seed, on a working corpus
#   seeded from fuzz/corpus/<harness>/ and fuzz/regressions/<harness>/ and kept between runs.
#   With FUZZ_RUNS=n in the environment a harness also stops after n executions, so a long run
#   can ask for a number of executions with a generous time limit.
#   With FUZZ_WORKERS=k each harness runs as k processes on its one working corpus (libFuzzer
#   reloads what the others add), and FUZZ_RUNS is shared out among them, so they stop by
#   themselves once the harness has its executions. `jobs` counts harnesses, so k * jobs
#   processes run at a time. Executions are summed over the processes, and the rate is per
#   second of the harness's wall time.
#
# fuzz/run.sh <build dir> fixed <jobs> [harness ...]
#   The check CI runs, the same for the same commit: each harness first runs every input of
#   fuzz/corpus/<harness>/ and fuzz/regressions/<harness>/ once (none may fail), then the
#   number of executions fuzz/fixed_runs.txt gives it, from a fixed seed, in one process, on a
#   fresh empty working corpus, with those inputs as its seeds in the order of their names. No
#   time limit ends a run; only a hang (an input running for minutes) is one. The line of a
#   harness also gives its coverage at the end (libFuzzer's cov and ft), which is the same
#   from run to run when the harness's own work is, and the same in any clone: nothing of the
#   folder a harness was built or runs in, nor its debug information, reaches the run.
#   archive_read also runs from a copy of its binary without debug information, in a tree of
#   the same shape (<build dir>/fuzz-stripped/), and fails when its line differs.
#
# A text format's dictionary, fuzz/dicts/<harness>.dict, is passed when it exists.
# Crashing inputs are kept in <build dir>/fuzz-work/<harness>/artifacts/. Every harness process
# has its own temporary folder (TMPDIR) there: tmp/ in a fixed run, tmp.<n>/ for the n-th
# process of an exploration.
# Exits non-zero when a harness crashed, leaked, hung or broke a checked property.
set -e
cd "$(dirname "$0")/.."

build=$1
seconds=$2
jobs=$3
shift 3
workers=${FUZZ_WORKERS:-1}
fixed=""
if [ "$seconds" = fixed ]; then
    fixed=1
    seconds=1 # unused
    workers=1
fi
# The seed of the fixed runs.
fixed_seed=1
# The hang limit of one input in the fixed runs: far beyond any input's time, so a loaded
# machine does not turn a slow input into a failure.
fixed_timeout=300

positive() { # value name
    case "$1" in
    '' | 0* | *[!0-9]*) echo "fuzz: $2 must be a positive whole number, not '$1'" >&2; exit 2 ;;
    esac
}
positive "$seconds" seconds
positive "$jobs" jobs
positive "$workers" FUZZ_WORKERS
[ -n "$fixed" ] || [ -z "$FUZZ_RUNS" ] || positive "$FUZZ_RUNS" FUZZ_RUNS
[ -z "$fixed" ] || FUZZ_RUNS=""
# Each process's share of the executions, rounded up: together they do at least FUZZ_RUNS.
share=""
[ -z "$FUZZ_RUNS" ] || share=$(((FUZZ_RUNS + workers - 1) / workers))

# Harnesses named on the command line run in the order given (longest first packs best).
harnesses=""
if [ $# -gt 0 ]; then
    for name in "$@"; do
        [ -x "$build/fuzz/fuzz_$name" ] || { echo "fuzz: no harness $name in $build" >&2; exit 1; }
        harnesses="$harnesses $name"
    done
else
    for bin in "$build"/fuzz/fuzz_*; do
        name=$(basename "$bin" | sed 's/^fuzz_//')
        [ -x "$bin" ] && [ "$name" != seeds ] || continue
        harnesses="$harnesses $name"
    done
fi
[ -n "$harnesses" ] || { echo "fuzz: no harness built in $build" >&2; exit 1; }

# The fixed runs' executions of a harness: its line "<harness> <executions>" in
# fuzz/fixed_runs.txt.
fixed_runs() { # name
    sed -n "s/^$1[[:space:]]\{1,\}\([0-9]\{1,\}\)[[:space:]]*\$/\1/p" fuzz/fixed_runs.txt
}
if [ -n "$fixed" ]; then
    for name in $harnesses; do
        count=$(fixed_runs "$name")
        [ -n "$count" ] || {
            echo "fuzz: fuzz/fixed_runs.txt gives no executions for $name" >&2
            exit 1
        }
        positive "$count" "the executions of $name"
    done
fi

# Every input of a harness's seed corpus and regression inputs, sorted by path.
inputs_of() { # name
    for dir in "fuzz/corpus/$1" "fuzz/regressions/$1"; do
        [ -d "$dir" ] && find "$dir" -type f
    done | LC_ALL=C sort
}

# The fixed runs start every harness at the same addresses in the same environment: with the
# addresses of a run differing, pointers compared in the code reach libFuzzer's table of
# compared values and change its mutations. The environment keeps only what the programs
# read, so a clone in another directory (PWD) starts its stack where this one does, and it
# runs headless with the rasteriser on the calling thread: worker threads, as many as the
# machine has cores, would make the coverage depend on the machine and on their timing.
# TMPDIR is the harness's own (see run_fixed), not the caller's.
fixed_start=""
if [ -n "$fixed" ]; then
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        fixed_start="setarch $(uname -m) -R"
    else
        echo "fuzz: address randomisation cannot be turned off here; the runs' paths may differ" >&2
    fi
fi
fixed_environment=(CORVEL_HEADLESS=1 CORVEL_RASTER_THREADS=1)
for variable in PATH HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME CORVEL_SIMD \
    CORVEL_DEBUG_OUTPUT ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS ASAN_SYMBOLIZER_PATH; do
    [ -z "${!variable+set}" ] || fixed_environment+=("$variable=${!variable}")
done

run_fixed() { # name
    work="$build/fuzz-work/$1"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
    # The harness's scratch files go to a temporary folder of its own inside its work folder,
    # where their names are fixed (fuzz/scratch_directory.h): no other process's files, and no
    # name that differs from run to run, reach its compared values. With the build directory
    # given relative, as CI gives it, a clone elsewhere passes the same path.
    environment=("${fixed_environment[@]}" "TMPDIR=$work/tmp")
    dict="fuzz/dicts/$1.dict"
    [ -f "$dict" ] || dict=""
    inputs_of "$1" >"$work/inputs"
    started=$(date +%s%3N)
    # Each input once, by itself: a seed or a regression input that fails is named.
    if [ -s "$work/inputs" ]; then
        xargs -d '\n' env -i "${environment[@]}" $fixed_start "$build/fuzz/fuzz_$1" \
            -timeout="$fixed_timeout" -rss_limit_mb=2048 \
            -artifact_prefix="$work/artifacts/" <"$work/inputs" >"$work/inputs.log" 2>&1 ||
            echo failed >"$work/inputs.failed"
    fi
    if [ ! -f "$work/inputs.failed" ]; then
        # The run starts on an empty temporary folder, whatever the inputs' runs left there.
        rm -rf "$work/tmp"
        mkdir "$work/tmp"
        # The working corpus is the only directory libFuzzer lists, and it starts empty; the
        # seeds come as a list in a fixed order. Nothing that depends on the clock changes
        # the path: no reloading of the corpus and no purging of the allocator. Nor does the
        # load of the machine: no thread watches the memory (-rss_limit_mb=0), as its start,
        # sooner or later among the harness's first allocations, moves the heap's addresses;
        # one allocation beyond the limit still fails the run. Nor does the folder the harness
        # was built in: no newly covered function is looked up in its debug information and
        # printed (-print_funcs=0), as the symbolizer's strings, which hold the folder, share
        # the harness's heap and move the addresses that follow.
        tr '\n' ',' <"$work/inputs" | sed 's/,$//' >"$work/seeds"
        seed_list=()
        [ -s "$work/seeds" ] && seed_list=(-seed_inputs=@"$work/seeds")
        env -i "${environment[@]}" $fixed_start "$build/fuzz/fuzz_$1" \
            -seed="$fixed_seed" -runs="$(fixed_runs "$1")" \
            ${dict:+-dict=$dict} ${seed_list[@]+"${seed_list[@]}"} \
            -reload=0 -purge_allocator_interval=-1 -print_funcs=0 \
            -timeout="$fixed_timeout" -rss_limit_mb=0 -malloc_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
            >"$work/log" 2>&1 || true
    fi
    echo $(($(date +%s%3N) - started)) >"$work/milliseconds"
}

# The stripped-copy check of the fixed runs: the harness below also runs from a copy of its
# binary without debug information, in a tree of the same shape inside the build directory,
# whose paths relative to it are this tree's (its build directory's path, and fuzz/ as a link
# to this one), so that the run is given the same arguments. Its line must be the first's.
stripped_harness=archive_read
stripped_tree="$build/fuzz-stripped"
stripped=""
if [ -n "$fixed" ]; then
    for name in $harnesses; do
        [ "$name" != "$stripped_harness" ] || stripped=1
    done
    case "$build" in
    /* | .. | ../* | */.. | */../*)
        [ -z "$stripped" ] ||
            echo "fuzz: the stripped-copy check needs the build directory inside this tree, given relative; not run" >&2
        stripped=""
        ;;
    esac
fi

run_stripped() {
    rm -rf "$stripped_tree"
    mkdir -p "$stripped_tree/$build/fuzz"
    ln -s "$(pwd)/fuzz" "$stripped_tree/fuzz"
    if ! objcopy --strip-debug "$build/fuzz/fuzz_$stripped_harness" \
        "$stripped_tree/$build/fuzz/fuzz_$stripped_harness"; then
        echo "fuzz: cannot strip a copy of fuzz_$stripped_harness" >&2
        return
    fi
    cd "$stripped_tree" && run_fixed "$stripped_harness"
}

# A fixed run's executions and coverage: "<executions> cov <edges> ft <features>", or nothing
# when it did not end with them.
fixed_outcome() { # log
    [ -f "$1" ] || return 0
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
    coverage=$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1 ft \2/p' \
        "$1" | tail -n 1)
    [ -z "$runs" ] || [ -z "$coverage" ] || echo "$runs $coverage"
}

run_one() { # name
    work="$build/fuzz-work/$1"
    rm -rf "$work/artifacts" "$work"/log "$work"/log.* "$work/milliseconds" "$work"/tmp.*
    mkdir -p "$work/corpus" "$work/artifacts"
    seeds=""
    for dir in "fuzz/corpus/$1" "fuzz/regressions/$1"; do
        [ -d "$dir" ] && seeds="$seeds $dir"
    done
    dict="fuzz/dicts/$1.dict"
    [ -f "$dict" ] || dict=""
    started=$(date +%s%3N)
    worker=1
    while [ "$worker" -le "$workers" ]; do
        log="$work/log"
        [ "$worker" -eq 1 ] || log="$work/log.$worker"
        # New inputs go to the working corpus only; the seeds in the repository stay as written.
        # Each process has a temporary folder of its own, as the scratch directories' names
        # in it are the same in every process (fuzz/scratch_directory.h).
        mkdir -p "$work/tmp.$worker"
        TMPDIR="$work/tmp.$worker" "$build/fuzz/fuzz_$1" \
            -max_total_time="$seconds" ${share:+-runs=$share} ${dict:+-dict=$dict} \
            -timeout=20 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" $seeds \
            >"$log" 2>&1 &
        worker=$((worker + 1))
    done
    wait || true
    echo $(($(date +%s%3N) - started)) >"$work/milliseconds"
}

# A new harness starts as soon as one ends, so short and long runs share the cores well. The
# stripped copy's run comes last.
running=0
for name in $harnesses ${stripped:+"$stripped_tree"}; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    if [ "$name" = "$stripped_tree" ]; then
        run_stripped &
    elif [ -n "$fixed" ]; then
        run_fixed "$name" &
    else
        run_one "$name" &
    fi
    running=$((running + 1))
done
wait

passed=0
failed=0
for name in $harnesses; do
    work="$build/fuzz-work/$name"
    # Every process must have printed its final count; one that did not was killed or hung,
    # and a harness without a log never ran.
    runs=""
    for log in "$work/log" "$work"/log.*; do
        [ -f "$log" ] || continue
        count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        if [ -z "$count" ]; then
            runs=""
            break
        fi
        runs=$((${runs:-0} + count))
    done
    milliseconds=$(cat "$work/milliseconds" 2>/dev/null || echo 0)
    rate="-"
    [ -z "$runs" ] || [ "$milliseconds" -eq 0 ] || rate=$((runs * 1000 / milliseconds))
    # Inputs slower than libFuzzer's report limit are kept too, but are no failure.
    crashes=$(find "$work/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
    coverage=""
    if [ -n "$fixed" ]; then
        # libFuzzer's last status line: "#<n> DONE cov: <edges> ft: <features> corp: ...".
        coverage=$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\).*/  cov \1 ft \2/p' \
            "$work/log" 2>/dev/null | tail -n 1)
        [ ! -f "$work/inputs.failed" ] || coverage="  an input of the corpus or regressions failed"
    fi
    printf '%-26s %12s executions %7s s %8s/s  %s crashes%s\n' "$name" "${runs:-?}" \
        "$((milliseconds / 1000))" "$rate" "$crashes" "$coverage"
    if [ "$crashes" -ne 0 ] || [ -z "$runs" ]; then
        failed=$((failed + 1))
        if [ -f "$work/inputs.failed" ]; then
            echo "    log: $work/inputs.log"
            # libFuzzer names each input before it runs it: the last one named failed.
            { grep 'Running: ' "$work/inputs.log" | tail -n 1
              grep -E 'ERROR|SUMMARY|fuzz: |Test unit written|Timeout' "$work/inputs.log" \
                  | head -n 20; } | sed 's/^/    /' || true
        fi
        for log in "$work/log" "$work"/log.*; do
            [ -f "$log" ] || continue
            echo "    log: $log"
            grep -E 'ERROR|SUMMARY|fuzz: |Test unit written|Timeout' "$log" | head -n 20 \
                | sed 's/^/    /' || true
        done
    else
        passed=$((passed + 1))
    fi
done
if [ -n "$stripped" ]; then
    first=$(fixed_outcome "$build/fuzz-work/$stripped_harness/log")
    copy=$(fixed_outcome "$stripped_tree/$build/fuzz-work/$stripped_harness/log")
    if [ -n "$copy" ] && [ "$copy" = "$first" ]; then
        echo "$stripped_harness without debug information: $copy, the same"
    else
        echo "$stripped_harness without debug information: ${copy:-no result}, not the same as ${first:-no result}"
        echo "    log: $stripped_tree/$build/fuzz-work/$stripped_harness/log"
        failed=$((failed + 1))
    fi
fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
