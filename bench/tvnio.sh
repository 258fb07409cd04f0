#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tvnio at size: decodes, dumps and encodes streams of (id:int label:utf value:double)* records
# of 16 MiB, 256 MiB and 1 GiB with the tool of this tree and with the tool of an earlier commit,
# both built here in Release, and prints the peak resident memory and the throughput of each.
#
#   bench/tvnio.sh [--base COMMIT] [--sizes "16 256 1024"] [--base-encode-max MIB]
#                  [--encode-max MIB]
#
# The encodes read their JSON lines through a pipe from this tree's decode, so no JSON is
# stored; each encode's bytes are compared with the input. MB/s is binary bytes (10^6) a second
# of wall time; "cpu" is the measured process's own user and system time, which a pipe's other
# end does not slow down. The earlier tool's encode holds all its JSON in memory (about 13 GB
# for 1 GiB), so it runs only up to --base-encode-max MiB (256 by default); --encode-max does the
# same for this tree's (no limit by default).
# Needs /usr/bin/time (Debian package time), perl, git, cmake, ninja and the tool's build
# dependencies. Everything goes to a temporary folder under ${TMPDIR:-/tmp}, removed at the end.
set -euo pipefail

base=c55dc9c sizes="16 256 1024" base_encode_max=256 encode_max=
while [ $# -gt 0 ]; do
    case $1 in
        --base) base=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --base-encode-max) base_encode_max=$2; shift 2 ;;
        --encode-max) encode_max=$2; shift 2 ;;
        *) echo "usage: $0 [--base COMMIT] [--sizes \"16 256 1024\"] [--base-encode-max MIB]" \
                "[--encode-max MIB]" >&2
           exit 2 ;;
    esac
done
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvnio-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

build() {  # build SOURCE_DIR BUILD_DIR
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVNIOU_BUILD_TESTS=OFF \
          -DTVNIOU_BUILD_EXAMPLES=OFF -DTVNIOU_INSTALL=OFF >/dev/null
    cmake --build "$2" --target tvnio >/dev/null
}
echo "building this tree ($(git -C "$source" rev-parse --short HEAD)) and $base"
mkdir "$work/base-source"
git -C "$source" archive "$base" | tar -x -C "$work/base-source"
build "$source" "$work/new"
build "$work/base-source" "$work/base"
new=$work/new/tools/tvnio/tvnio
old=$work/base/tools/tvnio/tvnio
schema='(id:int label:utf value:double)*'

# 1 MiB of 32-byte records (an int, an 18-byte string, a double), repeated to each size.
perl -e 'binmode STDOUT; for my $i (0 .. 32767) {
    print pack("N n a18 d>", $i, 18, sprintf("label-%012d", $i * 7919), $i * 0.37 + 1 / ($i + 3));
}' > "$work/block.bin"

measure() {  # measure TOOL COMMAND SIZE_BYTES [the time file]: one line of the table
    read -r wall user sys rss < "$4"
    perl -e 'my ($tool, $cmd, $size, $wall, $cpu, $rss) = @ARGV;
             printf "%-5s %-7s %6d %8.2f %8.2f %9.1f %9.1f %9.1f\n", $tool, $cmd, $size / 2**20,
                    $wall, $cpu, $size / 1e6 / ($wall || 0.01), $size / 1e6 / ($cpu || 0.01),
                    $rss / 1024' "$1" "$2" "$3" "$wall" "$(perl -e "print $user + $sys")" "$rss"
}
timed() { /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@"; }

printf '%-5s %-7s %6s %8s %8s %9s %9s %9s\n' tool command MiB wall_s cpu_s MB/s cpu_MB/s peak_MiB
for size in $sizes; do
    input=$work/input.bin
    for _ in $(seq "$size"); do cat "$work/block.bin"; done > "$input"
    bytes=$(stat -c %s "$input")
    for tool in base new; do
        program=$old
        [ $tool = new ] && program=$new
        timed "$program" decode --schema "$schema" "$input" > /dev/null
        measure $tool decode "$bytes" "$work/time"
        timed "$program" dump --schema "$schema" "$input" > /dev/null
        measure $tool dump "$bytes" "$work/time"
        limit=$base_encode_max option=--base-encode-max
        [ $tool = new ] && limit=$encode_max option=--encode-max
        if [ -n "$limit" ] && [ "$size" -gt "$limit" ]; then
            printf '%-5s %-7s %6d   skipped (%s %s)\n' $tool encode "$size" "$option" "$limit"
            continue
        fi
        "$new" decode --schema "$schema" "$input" |
            timed "$program" encode | cmp -s - "$input" ||
            { echo "$tool encode: not the same bytes" >&2; exit 1; }
        measure $tool encode "$bytes" "$work/time"
    done
    rm -f "$input"
done
