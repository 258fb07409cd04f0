#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed java-class schema against class files that javac writes and against a sample of
# the JDK's own java.base classes:
#   classfile.sh TVNIO
# - decode takes each whole file (no byte over, exit 0);
# - every CONSTANT_Utf8 string is the one DataInputStream.readUTF reads (ClassView.java), lone
#   surrogates included (two of the sample's classes hold them);
# - its JSON lines and its document encode back to the same bytes;
# - an edit through jq (a string changed, a pool string added) encoded with --recount, which
#   sets constant_pool_count from the weighted entries, is a class that still runs.
# Exits 77 (skipped) where javac, java, jimage or jq is missing.
set -euo pipefail
tvnio=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in javac java jimage jq; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
schema=(--schema-file java-class)

# Each file's Utf8 strings, as the schema's document gives them, in ClassView's form.
ours() {
  local file=$1
  jq -r --arg file "$file" '.constant_pool | to_entries[] | select(.value.tag == 1)
         | [$file, .key, (.value.entry.value
             | if type == "object" then "encoded:" + .encoded else @base64 end)] | @tsv' \
     "$file.json"
}

# Decodes, compares and encodes back one file; its strings go to FILE.ours.
one() {
  local file=$1
  "$tvnio" decode --schema-file java-class "$file" > "$file.lines" ||
    { echo "decode of $file failed"; exit 1; }
  "$tvnio" decode --schema-file java-class --json "$file" > "$file.json"
  "$tvnio" encode < "$file.lines" | cmp - "$file"
  "$tvnio" encode --schema-file java-class < "$file.lines" | cmp - "$file"
  "$tvnio" encode --schema-file java-class --json < "$file.json" | cmp - "$file"
  ours "$file" > "$file.ours"
}
export -f one ours
export tvnio

# Each of the files given, four at a time; their strings in the files' order.
check() {
  local file
  printf '%s\0' "$@" | xargs -0 -n 1 -P 4 bash -euo pipefail -c 'one "$1"' one ||
    { echo "a file did not decode and encode back"; exit 1; }
  for file in "$@"; do cat "$file.ours"; done > ours.txt
  javac -d view "$here/ClassView.java"
  java -cp view ClassView "$@" > jdk.txt
  diff jdk.txt ours.txt > /dev/null || {
    diff jdk.txt ours.txt | head -5; echo "the pool's strings are not the JDK's"; exit 1; }
}

# A class of javac's with a long and a double in its pool, edited and run.
mkdir classes
cat > Hello.java <<'JAVA'
public class Hello {
    static final long BIG = 1234567890123L;
    static final double HALF = 2.5;
    public static void main(String[] args) {
        System.out.println("hello " + BIG + " " + HALF);
    }
}
JAVA
javac -d classes Hello.java
check classes/Hello.class
jq -e '[.constant_pool[].tag] | any(. == 5) and any(. == 6)' classes/Hello.class.json >/dev/null ||
  { echo "Hello.class has no long and double entries"; exit 1; }
count=$(jq .constant_pool_count classes/Hello.class.json)
mkdir edited
jq '(.constant_pool[] | select(.tag == 1 and .entry.value == "hello 1234567890123 2.5")
     | .entry.value) = "edited string" | .constant_pool += [{"tag": 1, "entry": {"value": "added"}}]' \
   classes/Hello.class.json |
  "$tvnio" encode "${schema[@]}" --json --recount -o edited/Hello.class
[ "$(java -cp edited Hello)" = "edited string" ] || { echo "the edited class does not run"; exit 1; }
[ "$("$tvnio" decode "${schema[@]}" --json edited/Hello.class | jq .constant_pool_count)" -eq \
  $((count + 1)) ] || { echo "--recount did not count the added entry"; exit 1; }

# A sample of java.base: every 20th class, and the two that hold lone surrogates.
jimage extract --dir jdk --include 'regex:/java.base/.*\.class' \
  "$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")/lib/modules"
mapfile -t sample < <(find jdk -name '*.class' | LC_ALL=C sort | awk 'NR % 20 == 1')
sample+=(jdk/java.base/sun/nio/cs/GB18030.class jdk/java.base/sun/nio/cs/EUC_TWMapping.class)
check "${sample[@]}"
grep -q 'encoded:' jdk.txt || { echo "no lone surrogate in the sample"; exit 1; }
echo "the class schema reads and writes what the JDK reads and writes (${#sample[@]} classes)"
