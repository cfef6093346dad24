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
#   folder a harness was built or runs in, nor its debug information, reaches the run, and
#   each harness starts from a path 512 characters long whatever the length of the clone's
#   folder (<build dir>/fuzz-fixed/<harness>/, padded; a folder too long for it is refused).
#   archive_read also runs from a copy of its binary without debug information, and
#   engine_geometry and engine_bmp from a folder 100 characters longer, each in a tree of the
#   same shape inside the build directory (<build dir>/fuzz-stripped/, fuzz-longer/); the
#   step fails when such a line differs from the first.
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

# Nor does the length of the folder a clone is in change the addresses. The binary's absolute
# path is on every line of the process's memory map, which the address sanitizer reads at
# start into buffers sized by its text, and in the list of loaded modules libFuzzer's leak
# checks make: its length moves the sanitizer's own mappings, and with them where the kernel
# places the harness's large blocks. So a fixed run starts each harness from a hard link whose
# absolute path is fixed_path_length characters long in any clone: the link is in a folder of
# the harness's own, <build dir>/fuzz-fixed/<harness>/<padding>/, padded to that length. The
# run starts in that folder as ./fuzz_<harness>, and two links there name everything it is
# given: fuzz/ (the sources' fuzz folder: the seeds, the regression inputs and the
# dictionaries) and work/ (<build dir>/fuzz-work/: the working corpus, the seed list, the
# temporary folder and the artifacts). Its arguments, its environment and the name it is
# started by are then the same strings in any clone.
fixed_path_length=512

# How many characters too long a build directory's physical path of the given length is for
# the folder of a harness (fixed_folder); zero or less when it fits.
fixed_excess() { # length of the build directory's path, name
    echo $(($1 + 2 * ${#2} + 20 - fixed_path_length))
}

# Prints <prefix>/<padding>, a folder path exactly <length> characters long, its padding in
# components of at most 200 characters; fails when the prefix leaves no room for it.
padded_path() { # prefix length
    path=$1/
    [ $((${#path} + 1)) -le "$2" ] || return 1
    component=0
    while [ "${#path}" -lt "$2" ]; do
        if [ "$component" -ge 200 ] && [ $(($2 - ${#path})) -ge 2 ]; then
            path=$path/
            component=0
        else
            path=${path}_
            component=$((component + 1))
        fi
    done
    echo "$path"
}

# The folder a harness of the fixed runs starts from: its path and "/fuzz_<harness>" make
# fixed_path_length characters.
fixed_folder() { # physical path of the build directory, name
    padded_path "$1/fuzz-fixed/$2" $((fixed_path_length - ${#2} - 6))
}

run_fixed() { # name
    work="$build/fuzz-work/$1"
    rm -rf "$work" "$build/fuzz-fixed/$1"
    mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
    physical=$(cd "$build" && pwd -P)
    folder=$(fixed_folder "$physical" "$1") || return 0
    mkdir -p "$folder"
    ln "$build/fuzz/fuzz_$1" "$folder/fuzz_$1" 2>/dev/null ||
        cp "$build/fuzz/fuzz_$1" "$folder/fuzz_$1" || return 0
    ln -s "$(pwd -P)/fuzz" "$folder/fuzz"
    ln -s "$physical/fuzz-work" "$folder/work"
    # What the harness is given, relative to its folder.
    run="work/$1"
    # The harness's scratch files go to a temporary folder of its own inside its work folder,
    # where their names are fixed (fuzz/scratch_directory.h): no other process's files, and no
    # name that differs from run to run, reach its compared values.
    environment=("${fixed_environment[@]}" "TMPDIR=$run/tmp")
    dict="fuzz/dicts/$1.dict"
    [ -f "$dict" ] || dict=""
    # The inputs' paths relative to the sources, and so to the harness's folder.
    inputs_of "$1" >"$work/inputs"
    started=$(date +%s%3N)
    # Each input once, by itself: a seed or a regression input that fails is named.
    if [ -s "$work/inputs" ]; then
        (cd "$folder" && exec xargs -d '\n' env -i "${environment[@]}" $fixed_start "./fuzz_$1" \
            -timeout="$fixed_timeout" -rss_limit_mb=2048 \
            -artifact_prefix="$run/artifacts/") <"$work/inputs" >"$work/inputs.log" 2>&1 ||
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
        # the harness's heap and move the addresses that follow. libFuzzer's leak checks stay
        # on: an input that leaks fails the run.
        tr '\n' ',' <"$work/inputs" | sed 's/,$//' >"$work/seeds"
        seed_list=()
        [ -s "$work/seeds" ] && seed_list=(-seed_inputs=@"$run/seeds")
        (cd "$folder" && exec env -i "${environment[@]}" $fixed_start "./fuzz_$1" \
            -seed="$fixed_seed" -runs="$(fixed_runs "$1")" \
            ${dict:+-dict=$dict} ${seed_list[@]+"${seed_list[@]}"} \
            -reload=0 -purge_allocator_interval=-1 -print_funcs=0 \
            -timeout="$fixed_timeout" -rss_limit_mb=0 -malloc_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus") \
            >"$work/log" 2>&1 || true
    fi
    echo $(($(date +%s%3N) - started)) >"$work/milliseconds"
}

# The checks of the fixed runs themselves: some harnesses also run from a second tree of this
# tree's shape inside the build directory (the build directory at the same relative path,
# fuzz/ a link to this one), so that each run is given the same arguments, and their lines
# must be the first runs'. archive_read runs from a copy of its binary without debug
# information in <build dir>/fuzz-stripped/; engine_geometry and engine_bmp, whose runs
# followed the length of the clone's folder before their paths were padded, run from
# <build dir>/fuzz-longer/<padding>/, a folder 100 characters longer than this one.
stripped_harness=archive_read
longer_harnesses="engine_geometry engine_bmp"
longer_by=100
root=$(pwd -P)
guard_trees=()
guard_names=()
guard_labels=()
guard_copies=()
checked=""
for name in $harnesses; do
    case " $stripped_harness $longer_harnesses " in
    *" $name "*) checked=1 ;;
    esac
done
if [ -n "$fixed" ]; then
    physical=$(cd "$build" && pwd -P)
    case "$build" in
    /* | .. | ../* | */.. | */../*)
        [ -z "$checked" ] ||
            echo "fuzz: the checks from a copy without debug information and from a longer folder need the build directory inside this tree, given relative; not run" >&2
        ;;
    *)
        longer_tree=$(padded_path "$physical/fuzz-longer" $((${#root} + longer_by))) || {
            [ -z "$checked" ] ||
                echo "fuzz: the build directory's name is too long for the check from a longer folder; not run" >&2
        }
        for name in $harnesses; do
            if [ "$name" = "$stripped_harness" ]; then
                guard_trees+=("$physical/fuzz-stripped")
                guard_names+=("$name")
                guard_labels+=("without debug information")
                guard_copies+=(strip)
            fi
            for longer in $longer_harnesses; do
                if [ -n "$longer_tree" ] && [ "$name" = "$longer" ]; then
                    guard_trees+=("$longer_tree")
                    guard_names+=("$name")
                    guard_labels+=("from a folder $longer_by characters longer")
                    guard_copies+=(link)
                fi
            done
        done
        ;;
    esac

    # A clone too deep for the fixed path length is refused before anything runs.
    excess=-1
    for name in $harnesses; do
        more=$(fixed_excess "${#physical}" "$name")
        [ "$more" -le "$excess" ] || excess=$more
    done
    for i in "${!guard_trees[@]}"; do
        tree=${guard_trees[$i]}
        more=$(fixed_excess $((${#tree} + 1 + ${#build})) "${guard_names[$i]}")
        [ "$more" -le "$excess" ] || excess=$more
    done
    if [ "$excess" -gt 0 ]; then
        echo "fuzz: a fixed run starts each harness from a path of $fixed_path_length characters, which leaves room for a build directory's path of at most $((${#physical} - excess)) characters; this one has ${#physical}: clone into a shorter folder" >&2
        exit 2
    fi
fi

# The second trees: the sources' fuzz/ as a link, and in the build directory the binaries of
# the harnesses that run there (a copy without debug information in fuzz-stripped/, hard links
# in the longer folder).
prepare_guards() {
    rm -rf "$build/fuzz-stripped" "$build/fuzz-longer"
    for i in "${!guard_trees[@]}"; do
        tree=${guard_trees[$i]}
        name=${guard_names[$i]}
        mkdir -p "$tree/$build/fuzz"
        [ -e "$tree/fuzz" ] || ln -s "$root/fuzz" "$tree/fuzz"
        if [ "${guard_copies[$i]}" = strip ]; then
            objcopy --strip-debug "$build/fuzz/fuzz_$name" "$tree/$build/fuzz/fuzz_$name" ||
                echo "fuzz: cannot strip a copy of fuzz_$name" >&2
        else
            ln "$build/fuzz/fuzz_$name" "$tree/$build/fuzz/fuzz_$name" 2>/dev/null ||
                cp "$build/fuzz/fuzz_$name" "$tree/$build/fuzz/fuzz_$name" ||
                echo "fuzz: cannot copy fuzz_$name to $tree" >&2
        fi
    done
}
[ "${#guard_trees[@]}" -eq 0 ] || prepare_guards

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
# second trees' runs come last.
entries=$harnesses
for i in "${!guard_trees[@]}"; do
    entries="$entries guard.$i"
done
running=0
for entry in $entries; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    case "$entry" in
    guard.*)
        i=${entry#guard.}
        (cd "${guard_trees[$i]}" && run_fixed "${guard_names[$i]}") &
        ;;
    *)
        if [ -n "$fixed" ]; then
            run_fixed "$entry" &
        else
            run_one "$entry" &
        fi
        ;;
    esac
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
for i in "${!guard_trees[@]}"; do
    name=${guard_names[$i]}
    log="${guard_trees[$i]}/$build/fuzz-work/$name/log"
    first=$(fixed_outcome "$build/fuzz-work/$name/log")
    second=$(fixed_outcome "$log")
    if [ -n "$second" ] && [ "$second" = "$first" ]; then
        echo "$name ${guard_labels[$i]}: $second, the same"
    else
        echo "$name ${guard_labels[$i]}: ${second:-no result}, not the same as ${first:-no result}"
        echo "    log: $log"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
