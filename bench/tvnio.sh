#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tvnio at size, against its goals. Three workloads of about --size MB of stream each:
#   mixed    (i:int l:long d:double s:utf b:bool)*, 54-byte records, 31-byte strings of 21 to 31
#            characters (some Greek, Cyrillic, CJK, accented, some with '"' and '\'), one long
#            in 16 beyond a double's exact integers
#   arrays   (n:int (v:int){n})*, n from 0 to 32
#   strings  (s:utf)*, strings of 1 000 to 65 000 bytes, over a quarter of their characters
#            non-ASCII
# Each is decoded (lines), decoded with --json, dumped, and encoded from the lines, from the
# document (the output of decode --json, with the schema's repeated group named) and from the
# lines with --schema. On the mixed records two ceiling programs run beside them, built by
# bench/CMakeLists.txt with the library alone: tvnio_decode_ceiling (reads through a batch,
# prints the same lines) and tvnio_encode_ceiling (a hand parser of those lines, writes through
# a batch). Every encode's output is compared with the stream byte for byte, every decode's,
# dump's and ceiling's with the output of an untimed first decode (so between runs as well);
# a difference stops the bench (exit 1).
#
#   bench/tvnio.sh [--size MB] [--runs N] [--workloads "mixed arrays strings"]
#                  [--base COMMIT] [--document-encode-max MB] [--build-dir DIR]
#
# --runs N (3): the runs, interleaved: each run does every form of every workload once, and
# the table gives each form's median wall time as MB/s of stream (10^6 bytes a second), its
# text's MB/s (the JSON lines, the document or the dump), and its largest peak resident memory
# (/usr/bin/time's %M). Then the ratios of the goals, each marked met or missed.
# --base COMMIT also builds the tool of that commit and runs its decode, dump and encode of
# its own lines beside (their rows are "base ..."). --document-encode-max MB skips encoding a
# document above that size of stream (a tool that holds the document in memory takes many
# times its size). --build-dir DIR builds this tree there and keeps it (by default, in the temporary
# folder); CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs.
# Needs /usr/bin/time (Debian package time), perl, git, cmake, ninja, Google Benchmark and the
# tool's build dependencies. Everything else goes to a temporary folder under ${TMPDIR:-/tmp}
# (one workload's stream, lines, document, dump and output at a time: up to about 60 times
# --size, for the arrays), removed at the end, also on failure or interruption.
set -euo pipefail

size=200 runs=3 workloads="mixed arrays strings" base= document_max= build_dir=
usage() {
    echo "usage: $0 [--size MB] [--runs N] [--workloads \"mixed arrays strings\"]" \
         "[--base COMMIT] [--document-encode-max MB] [--build-dir DIR]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case $1 in
        --size) size=$2 ;;
        --runs) runs=$2 ;;
        --workloads) workloads=$2 ;;
        --base) base=$2 ;;
        --document-encode-max) document_max=$2 ;;
        --build-dir) build_dir=$2 ;;
        *) usage ;;
    esac
    shift 2
done
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvnio-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
[ -n "$build_dir" ] || build_dir=$work/new

build() {  # build SOURCE_DIR BUILD_DIR [CMAKE_OPTION...] -- TARGET...
    local from=$1 to=$2 options=()
    shift 2
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    cmake -S "$from" -B "$to" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVNIOU_BUILD_TESTS=OFF \
          -DTVNIOU_BUILD_EXAMPLES=OFF -DTVNIOU_INSTALL=OFF "${options[@]}" >/dev/null
    cmake --build "$to" --target "$@" >/dev/null
}
echo "building this tree ($(git -C "$source" rev-parse --short HEAD))${base:+ and $base}"
build "$source" "$build_dir" -DTVNIOU_BUILD_BENCHMARKS=ON -- \
      tvnio tvnio_decode_ceiling tvnio_encode_ceiling
tvnio=$build_dir/tools/tvnio/tvnio
decode_ceiling=$build_dir/bench/tvnio_decode_ceiling
encode_ceiling=$build_dir/bench/tvnio_encode_ceiling
if [ -n "$base" ]; then
    mkdir "$work/base-source"
    git -C "$source" archive "$base" | tar -x -C "$work/base-source"
    build "$work/base-source" "$work/base" -- tvnio
    base_tvnio=$work/base/tools/tvnio/tvnio
fi

# generate WORKLOAD BYTES: the workload's stream, at least BYTES long, the same every time.
generate() {
    perl -CS -Mutf8 -e '
    use strict; use warnings; use Encode qw(encode_utf8);
    my ($workload, $bytes) = @ARGV;
    binmode STDOUT, ":raw";
    my $written = 0;
    my @words = map { encode_utf8($_) } ("customer", "Zoë Ærøskøbing", "naïve café",
        "Ελληνικά", "東京都 渋谷", "say \"hi\" \\ bye", "Москва", "smörgåsbord", "plain ascii");
    if ($workload eq "mixed") {
        for (my $k = 0; $written < $bytes; ++$k) {
            my $word = $words[$k % @words];
            my $s = sprintf("%s %0*d", $word, 30 - length($word), $k);
            $s = substr($s, 0, 31);
            my $long = $k % 16 == 15 ? 2**60 + $k * 7919 : $k * 1000003 - 500000000000;
            my $double = ($k % 3 ? 1 : -1) * ($k * 0.37 + 1 / ($k + 3));
            print pack("N q> d> n a* C", ($k * 2654435761) % 2**32, $long, $double,
                       length($s), $s, $k & 1);
            $written += 23 + length($s);
        }
    } elsif ($workload eq "arrays") {
        for (my $k = 0; $written < $bytes; ++$k) {
            my $n = $k % 33;
            print pack("N N*", $n, map { ($k * 7919 + $_ * 104729) % 2**32 } 1 .. $n);
            $written += 4 + 4 * $n;
        }
    } else {
        my $text = join(" ", map { @words } 1 .. 4000);
        for (my $k = 0; $written < $bytes; ++$k) {
            my ($from, $to) = (($k * 131) % 1000, 0);
            $to = $from + 1000 + ($k * 7919) % 64000;
            # Only whole characters: move both ends back off continuation bytes.
            --$from while (ord(substr($text, $from, 1)) & 0xC0) == 0x80;
            --$to while (ord(substr($text, $to, 1)) & 0xC0) == 0x80;
            my $s = substr($text, $from, $to - $from);
            print pack("n a*", length($s), $s);
            $written += 2 + length($s);
        }
    }' "$@"
}

schema_of() {  # schema_of WORKLOAD [named]: its schema; named, its repeated groups are named
    local plain named
    case $1 in
        mixed) plain='(i:int l:long d:double s:utf b:bool)*' named=records:$plain ;;
        arrays) plain='(n:int (v:int){n})*' named='records:(n:int values:(v:int){n})*' ;;
        strings) plain='(s:utf)*' named=records:$plain ;;
        *) echo "no workload $1" >&2; exit 2 ;;
    esac
    if [ "${2:-}" = named ]; then echo "$named"; else echo "$plain"; fi
}

results=$work/results  # a line a run: workload form run wall_ms peak_KiB stream_bytes text_bytes
: > "$results"
# timed WORKLOAD FORM RUN EXPECTED TEXT_BYTES COMMAND...: runs COMMAND into $work/out, takes
# its wall time and peak memory, and compares its output with EXPECTED.
timed() {
    local workload=$1 form=$2 run=$3 expected=$4 text=$5 start end rss
    shift 5
    rm -f "$work/out"  # so that no run's time holds the truncation of the last one's output
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/time" "$@" > "$work/out" ||
        { echo "$workload $form: exit status $?" >&2; exit 1; }
    end=$(date +%s%N)
    cmp -s "$work/out" "$expected" ||
        { echo "$workload $form (run $run): not the expected output" >&2; exit 1; }
    read -r rss < "$work/time"
    echo "$workload $form $run $(((end - start) / 1000000)) $rss $(stat -c %s "$work/input")" \
         "$text" >> "$results"
}

# One run of every form on one workload, its files prepared by prepare.
run_forms() {  # run_forms WORKLOAD RUN
    local w=$1 r=$2 lines=$work/lines doc=$work/doc input=$work/input
    local plain named lines_size doc_size
    plain=$(schema_of "$w") named=$(schema_of "$w" named)
    lines_size=$(stat -c %s "$lines") doc_size=$(stat -c %s "$doc")
    timed "$w" decode "$r" "$lines" "$lines_size" "$tvnio" decode --schema "$plain" "$input"
    timed "$w" decode-json "$r" "$doc" "$doc_size" \
          "$tvnio" decode --json --schema "$named" "$input"
    timed "$w" dump "$r" "$work/dump" "$(stat -c %s "$work/dump")" \
          "$tvnio" dump --schema "$plain" "$input"
    timed "$w" encode "$r" "$input" "$lines_size" "$tvnio" encode "$lines"
    if [ -z "$document_max" ] || [ "$size" -le "$document_max" ]; then
        timed "$w" encode-doc "$r" "$input" "$doc_size" \
              "$tvnio" encode --json --schema "$named" "$doc"
    fi
    timed "$w" encode-schema "$r" "$input" "$lines_size" \
          "$tvnio" encode --schema "$plain" "$lines"
    if [ "$w" = mixed ]; then
        timed "$w" decode-ceiling "$r" "$lines" "$lines_size" "$decode_ceiling" "$input"
        timed "$w" encode-ceiling "$r" "$input" "$lines_size" "$encode_ceiling" "$lines"
    fi
    if [ -n "$base" ]; then
        timed "$w" base-decode "$r" "$work/base-lines" "$(stat -c %s "$work/base-lines")" \
              "$base_tvnio" decode --schema "$plain" "$input"
        timed "$w" base-dump "$r" "$work/base-dump" "$(stat -c %s "$work/base-dump")" \
              "$base_tvnio" dump --schema "$plain" "$input"
        # Its own lines: an earlier tool need not read today's (a long as a string).
        timed "$w" base-encode "$r" "$input" "$(stat -c %s "$work/base-lines")" \
              "$base_tvnio" encode "$work/base-lines"
    fi
}

# The workload's stream and, untimed, the outputs that every run must give again.
prepare() {  # prepare WORKLOAD
    local plain
    plain=$(schema_of "$1")
    generate "$1" $((size * 1000000)) > "$work/input"
    "$tvnio" decode --schema "$plain" "$work/input" > "$work/lines"
    "$tvnio" decode --json --schema "$(schema_of "$1" named)" "$work/input" > "$work/doc"
    "$tvnio" dump --schema "$plain" "$work/input" > "$work/dump"
    if [ -n "$base" ]; then
        "$base_tvnio" decode --schema "$plain" "$work/input" > "$work/base-lines"
        "$base_tvnio" dump --schema "$plain" "$work/input" > "$work/base-dump"
    fi
}

# The runs are interleaved within a workload (every form once a run); only one workload's
# files exist at a time.
for w in $workloads; do
    schema_of "$w" > /dev/null
    echo "$w: preparing $size MB of $(schema_of "$w")"
    prepare "$w"
    for r in $(seq "$runs"); do
        echo "$w: run $r of $runs"
        run_forms "$w" "$r"
    done
    rm -f "$work/input" "$work/lines" "$work/doc" "$work/dump" "$work/out" \
          "$work/base-lines" "$work/base-dump"
done

# The table: each form's median wall time as MB/s, its largest peak, then the goals' ratios.
perl -e '
use strict; use warnings;
my (%wall, %rss, %stream, %text, @order);
while (<STDIN>) {
    my ($w, $form, $run, $wall, $rss, $stream, $text) = split;
    push @order, "$w $form" unless $wall{"$w $form"};
    push @{$wall{"$w $form"}}, $wall / 1000;
    $rss{"$w $form"} = $rss if ($rss{"$w $form"} // 0) < $rss;
    ($stream{"$w $form"}, $text{"$w $form"}) = ($stream, $text);
}
sub median { my @s = sort { $a <=> $b } @_; @s % 2 ? $s[$#s / 2] : ($s[@s / 2 - 1] + $s[@s / 2]) / 2 }
my %time = map { $_ => median(@{$wall{$_}}) || 0.001 } @order;
printf "%-8s %-15s %12s %10s %9s  %s\n", qw(workload form stream_MB/s text_MB/s peak_MiB), "wall_s (runs)";
for my $key (@order) {
    my ($w, $form) = split / /, $key;
    my $t = $time{$key};
    printf "%-8s %-15s %12.1f %10.1f %9.1f  %s\n", $w, $form, $stream{$key} / 1e6 / $t,
           $text{$key} / 1e6 / $t, $rss{$key} / 1024, join(" ", @{$wall{$key}});
}
my @goals = (  # what, the time over which time, the goal, and whether it is a least
    ["decode / decode ceiling, MB/s", "decode-ceiling", "decode", 0.6, 1],
    ["encode / encode ceiling, MB/s", "encode-ceiling", "encode", 0.5, 1],
    ["decode --json / decode, time", "decode-json", "decode", 1.5, 0],
    ["dump / decode, time", "dump", "decode", 1.5, 0],
    ["encode of the document / of the lines, time", "encode-doc", "encode", 1.5, 0],
    ["encode --schema / encode, time", "encode-schema", "encode", 1.3, 0]);
my %seen = map { (split / /)[0] => 1 } @order;
print "\n";
printf "%-8s %-45s %6s %7s  %s\n", qw(workload ratio value goal), "";
for my $w (grep { $seen{$_} } qw(mixed arrays strings)) {
    for my $g (@goals) {
        my ($what, $x, $y, $goal, $least) = @$g;
        my ($tx, $ty) = ($time{"$w $x"}, $time{"$w $y"});
        next unless defined $tx && defined $ty;
        # As speeds, decode over its ceiling is the ceiling'"'"'s time over decode'"'"'s.
        my $ratio = $tx / $ty;
        my $met = $least ? $ratio >= $goal : $ratio <= $goal;
        printf "%-8s %-45s %6.2f %2s %4.1f  %s\n", $w, $what, $ratio, $least ? ">=" : "<=",
               $goal, $met ? "met" : "missed";
    }
}' < "$results"
