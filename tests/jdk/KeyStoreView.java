// SPDX-License-Identifier: MIT
// The JDK's own view of a JKS keystore, one line an entry, sorted by alias:
// ALIAS <tab> CREATED (milliseconds) <tab> KIND (key or certificate) <tab> CERTIFICATES (hex,
// comma-separated, the chain's first first). Loading with the password checks the digest.
//
//   java KeyStoreView.java FILE PASSWORD
import java.io.FileInputStream;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HexFormat;
import java.util.List;

public class KeyStoreView {
    public static void main(String[] args) throws Exception {
        KeyStore store = KeyStore.getInstance("JKS");
        try (FileInputStream in = new FileInputStream(args[0])) {
            store.load(in, args[1].toCharArray());
        }
        List<String> lines = new ArrayList<>();
        for (String alias : Collections.list(store.aliases())) {
            boolean key = store.isKeyEntry(alias);
            Certificate[] chain = key ? store.getCertificateChain(alias)
                                      : new Certificate[] {store.getCertificate(alias)};
            List<String> hex = new ArrayList<>();
            for (Certificate c : chain) hex.add(HexFormat.of().formatHex(c.getEncoded()));
            lines.add(alias + "\t" + store.getCreationDate(alias).getTime() + "\t"
                      + (key ? "key" : "certificate") + "\t" + String.join(",", hex));
        }
        Collections.sort(lines);
        for (String line : lines) System.out.println(line);
    }
}
