#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the console examples in one section of a Markdown file and checks that every command
# prints just what the file shows after it (standard output and error together).
#
#   readme-console.sh FILE SECTION SOURCE_DIR BUILD_DIR TOOL_DIR [--print]
#
# The commands run in an empty folder where examples/ is the source tree's and build/dev the
# build tree, with TOOL_DIR first on PATH, no colour and a UTF-8 locale. With --print, it prints
# each command with what it printed, to paste into the file.
set -euo pipefail
file=$1 section=$2 source=$3 build=$4 tools=$5 print=${6:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/build"
ln -s "$build" "$work/build/dev"
ln -s "$source/examples" "$work/examples"
export PATH="$tools:$PATH" NO_COLOR=1 LC_ALL=C.UTF-8

# Each "$ command" line of a ```console block in the section, then the lines it prints, as
# files cmd.N and out.N.
awk -v section="$section" -v dir="$work" '
    /^## / { inside = ($0 == section) }
    inside && /^```console$/ { block = 1; next }
    block && /^```$/ { block = 0; next }
    block && /^\$ / { n++; print substr($0, 3) > (dir "/cmd." n); printf "" > (dir "/out." n); next }
    block && n > 0 { print > (dir "/out." n) }
    END { if (n == 0) { print "no console example in " section > "/dev/stderr"; exit 1 } }
' "$file"

status=0
n=1
while [ -f "$work/cmd.$n" ]; do
    cmd=$work/cmd.$n
    actual=$(cd "$work" && bash -c "$(cat "$cmd")" 2>&1 || true)
    if [ "$print" = --print ]; then
        printf '$ %s\n' "$(cat "$cmd")"
        [ -z "$actual" ] || printf '%s\n' "$actual"
    elif [ "$actual" != "$(cat "$work/out.$n")" ]; then
        echo "readme-console: \$ $(cat "$cmd")"
        diff <(cat "$work/out.$n") <(printf '%s\n' "$actual") || true
        status=1
    fi
    n=$((n + 1))
done
exit $status
