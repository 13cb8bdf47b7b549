#!/bin/sh
# Instructions per line of the IRC traffic benchmarks, counted by callgrind.
# Unlike wall-clock times these counts repeat exactly on a busy machine, so
# they are the figures to compare before and after a change.
#
#   tests/rinkle/bench_irc_callgrind.sh build/hostperf/tests/rinkle/bench_irc
#
# Prints, per line of the benchmark's traffic: the parse alone (ParseIrcLine
# in BM_ParseTraffic), the session's dispatch (IrcSession::handleLine in
# BM_DispatchTraffic: parse, state, decoding, the delegate's calls) and the
# whole way to the host's signals (handleLine in BM_DispatchTrafficToEvents),
# each with its ratio to the parse. The raw profile is kept for
# callgrind_annotate.
set -eu

bench=${1:?usage: $0 path/to/bench_irc [output file]}
out=${2:-${TMPDIR:-/tmp}/bench_irc.callgrind.out}

command -v valgrind >/dev/null || {
    echo "valgrind is not installed" >&2
    exit 1
}

valgrind --tool=callgrind --callgrind-out-file="$out" "$bench" \
    --benchmark_filter='BM_ParseTraffic|BM_DispatchTraffic' --benchmark_min_time=0.2 \
    >/dev/null 2>&1

# In the caller tree every "<" line before a "*" line is one caller of that
# function: the inclusive cost of the calls from it and their number.
callgrind_annotate --inclusive=yes --tree=caller "$out" 2>/dev/null | awk '
    function num(s) { gsub(/,/, "", s); return s + 0 }
    /^ *[0-9,]+ .*  < / {
        callers[++n] = $0
        next
    }
    /^ *[0-9,]+ .*  \* / {
        fn = $0
        for (i = 1; i <= n; ++i) {
            line = callers[i]
            if (!match(line, /\(([0-9,]+)x\)/)) continue
            calls = num(substr(line, RSTART + 1, RLENGTH - 3))
            split(line, f, " ")
            cost = num(f[1])
            if (fn ~ /ParseIrcLine/ && line ~ /BM_ParseTraffic\(/) parse = cost / calls
            if (fn ~ /IrcSession::handleLine/ && line ~ /BM_DispatchTraffic\(/) disp = cost / calls
            if (fn ~ /IrcSession::handleLine/ && line ~ /BM_DispatchTrafficToEvents\(/) ev = cost / calls
        }
        n = 0
        next
    }
    /^$/ { n = 0 }
    END {
        if (!parse || !disp || !ev) {
            print "callgrind_annotate did not list the benchmark functions" > "/dev/stderr"
            exit 1
        }
        printf "instructions per line (callgrind):\n"
        printf "  parse                    %7.0f\n", parse
        printf "  dispatch (session)       %7.0f  %.2f x parse\n", disp, disp / parse
        printf "  dispatch to the signals  %7.0f  %.2f x parse\n", ev, ev / parse
    }'
echo "profile: $out"
