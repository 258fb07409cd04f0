// SPDX-License-Identifier: MIT
// The JDK's own reading of class files' constant pools, for tests/jdk/classfile.sh: for each
// file, each CONSTANT_Utf8 entry as DataInputStream.readUTF reads it, one line each:
//   FILE TAB ENTRY TAB TEXT
// where ENTRY counts the entries read (a long or a double is one entry, though it takes two of
// the pool's slots) and TEXT is the string's UTF-8 in base64, or, for a string holding a lone
// surrogate (which UTF-8 cannot hold), "encoded:" and the hex of the bytes writeUTF makes of it.

import java.io.BufferedInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.Base64;

public class ClassView {
    public static void main(String[] files) throws IOException {
        StringBuilder out = new StringBuilder();
        for (String file : files) {
            try (DataInputStream in =
                    new DataInputStream(new BufferedInputStream(new FileInputStream(file)))) {
                pool(file, in, out);
            }
        }
        System.out.print(out);
    }

    static void pool(String file, DataInputStream in, StringBuilder out) throws IOException {
        if (in.readInt() != 0xCAFEBABE) throw new IOException(file + ": not a class file");
        in.readUnsignedShort();
        in.readUnsignedShort();
        int slots = in.readUnsignedShort();
        int entry = 0;
        for (int slot = 1; slot < slots; ++slot, ++entry) {
            int tag = in.readUnsignedByte();
            switch (tag) {
                case 1:
                    out.append(file).append('\t').append(entry).append('\t')
                            .append(text(in.readUTF())).append('\n');
                    break;
                case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
                    in.readInt();
                    break;
                case 5: case 6:
                    in.readLong();
                    ++slot;
                    break;
                case 7: case 8: case 16: case 19: case 20:
                    in.readUnsignedShort();
                    break;
                case 15:
                    in.readUnsignedByte();
                    in.readUnsignedShort();
                    break;
                default:
                    throw new IOException(file + ": pool tag " + tag);
            }
        }
    }

    static String text(String s) throws IOException {
        if (!hasLoneSurrogate(s))
            return Base64.getEncoder().encodeToString(s.getBytes(StandardCharsets.UTF_8));
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        new DataOutputStream(bytes).writeUTF(s);
        StringBuilder hex = new StringBuilder("encoded:");
        for (byte b : bytes.toByteArray()) hex.append(String.format("%02x", b & 0xFF));
        return hex.toString();
    }

    static boolean hasLoneSurrogate(String s) {
        for (int i = 0; i < s.length(); ++i) {
            char c = s.charAt(i);
            if (Character.isHighSurrogate(c) && i + 1 < s.length()
                    && Character.isLowSurrogate(s.charAt(i + 1))) {
                ++i;
            } else if (Character.isSurrogate(c)) {
                return true;
            }
        }
        return false;
    }
}
