#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed java-keystore schema against keystores that keytool writes:
#   keystore.sh TVNIO
# - decode takes the whole file (no byte over, exit 0);
# - its values are the JDK's own (aliases, creation times, kinds, certificates);
# - its JSON lines and its document encode back to the same bytes;
# - an edit through jq (an alias renamed, an entry deleted) encoded with --recount, its digest
#   made again, is a keystore that keytool reads with the password.
# Exits 77 (skipped) where keytool, java or jq is missing.
set -euo pipefail
tvnio=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in keytool java jq perl; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pass=changeit
# keytool, without its advice to leave JKS; its own exit status.
keytool() {
  local status=0
  command keytool -storetype JKS -storepass "$pass" "$@" > keytool.out 2>&1 || status=$?
  grep -v 'proprietary format' keytool.out || true
  return "$status"
}

keytool -genkeypair -keystore ks.jks -keypass "$pass" -alias 'first key' -keyalg RSA \
        -keysize 2048 -dname 'CN=First' -validity 10 >/dev/null
keytool -genkeypair -keystore other.jks -keypass "$pass" -alias other -keyalg EC \
        -dname 'CN=Other, O=Ünïcode' -validity 10 >/dev/null
keytool -exportcert -keystore other.jks -alias other -file other.cer >/dev/null
keytool -importcert -noprompt -keystore ks.jks -alias 'trusted één' -file other.cer >/dev/null

schema=(--schema-file java-keystore)
# A file of that name is read before an installed schema; a name with a folder is never looked up.
echo 'other:int' > java-keystore
said=$("$tvnio" decode "${schema[@]}" ks.jks 2>&1 || true)
grep -q 'bytes left over at byte 4' <<<"$said" ||
  { echo "a file named java-keystore was not read first: $said"; exit 1; }
rm java-keystore
if "$tvnio" decode --schema-file ./java-keystore ks.jks 2>/dev/null; then
  echo "./java-keystore found an installed schema"; exit 1
fi
"$tvnio" decode "${schema[@]}" ks.jks > lines.json
"$tvnio" decode "${schema[@]}" --json ks.jks > document.json

# The values, as the JDK sees them.
java "$here/KeyStoreView.java" ks.jks "$pass" > jdk.txt
jq -r '.entries[] | [.alias, .created, (if .tag == 1 then "key" else "certificate" end),
       ([.body.chain[]?.certificate, .body.certificate?] | map(select(. != null)) | join(","))]
       | @tsv' document.json | LC_ALL=C sort > ours.txt
LC_ALL=C sort jdk.txt > jdk-sorted.txt
diff jdk-sorted.txt ours.txt || { echo "the values are not the JDK's"; exit 1; }
[ "$(wc -l < ours.txt)" -eq 2 ] || { echo "expected two entries"; exit 1; }

# Both forms give back the same bytes.
"$tvnio" encode < lines.json | cmp - ks.jks
"$tvnio" encode "${schema[@]}" < lines.json | cmp - ks.jks
"$tvnio" encode "${schema[@]}" --json < document.json | cmp - ks.jks

# An edit: the key renamed, the trusted certificate deleted; --recount mends the count, and the
# digest is made again as the JDK makes it.
jq '.entries |= map(select(.tag == 1) | .alias = "renamed ключ")' document.json |
  "$tvnio" encode "${schema[@]}" --json --recount -o edited.jks
perl -MEncode -MDigest::SHA=sha1 -e '
  local $/; open my $f, "<:raw", $ARGV[0] or die; my $bytes = <$f>; close $f;
  my $body = substr($bytes, 0, length($bytes) - 20);
  my $digest = sha1(encode("UTF-16BE", $ARGV[1]) . "Mighty Aphrodite" . $body);
  open $f, ">:raw", $ARGV[0] or die; print $f $body, $digest; close $f;' edited.jks "$pass"
listing=$(keytool -list -keystore edited.jks) || { echo "$listing"; exit 1; }
echo "$listing" | grep -q 'contains 1 entry' || { echo "$listing"; exit 1; }
echo "$listing" | grep -q '^renamed ключ,' || { echo "$listing"; exit 1; }
"$tvnio" decode "${schema[@]}" edited.jks | jq -r 'select(.name == "count") | .value' | grep -qx 1
echo "the keystore schema reads and writes what the JDK reads and writes"
