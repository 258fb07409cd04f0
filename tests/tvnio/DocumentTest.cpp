// SPDX-License-Identifier: MIT
// tvnio's JSON document, run as a program: decode --json's shape and where it stops on bad data,
// and encode of a document by its schema, or refused where it does not fit.
#include "support/Bytes.h"
#include "support/ToolRun.h"
#include "tvnio/Output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tvntest;

// decode --json: the document's shape (levels as the lines' paths have them), its layout, and
// the values that need more than the lines' "value" to be exact.
TEST(Tvnio, DecodeAsADocument) {
    const struct {
        const char* schema;
        const char* hex;
        const char* args;
        const char* document;
    } cases[] = {
        // Nested groups read once and repeated, with two rounds and none; long as a string.
        {"id:long n:byte recs:(k:short tags:(t:byte){2}){n} none:(x:int){0} h:(v:ubyte)",
         "FF FF FF FF FF FF FF FB 02 00 01 0A 0B 00 02 0C 0D 07", "",
         "{\n"
         "  \"id\": \"-5\",\n"
         "  \"n\": 2,\n"
         "  \"recs\": [\n"
         "    {\n"
         "      \"k\": 1,\n"
         "      \"tags\": [\n"
         "        {\n"
         "          \"t\": 10\n"
         "        },\n"
         "        {\n"
         "          \"t\": 11\n"
         "        }\n"
         "      ]\n"
         "    },\n"
         "    {\n"
         "      \"k\": 2,\n"
         "      \"tags\": [\n"
         "        {\n"
         "          \"t\": 12\n"
         "        },\n"
         "        {\n"
         "          \"t\": 13\n"
         "        }\n"
         "      ]\n"
         "    }\n"
         "  ],\n"
         "  \"none\": [],\n"
         "  \"h\": {\n"
         "    \"v\": 7\n"
         "  }\n"
         "}\n"},
        // A named switch is an object, {} for an empty alternative; an unnamed one's members,
        // like an unnamed group's, belong to the level around it.
        {"kind:byte shape:switch kind (1: (r:double) 2: ()) flag:bool "
         "switch flag (1: (extra:int) else: ()) (a:int b:int)",
         "02 01 00 00 00 09 00 00 00 01 00 00 00 02", "",
         "{\n  \"kind\": 2,\n  \"shape\": {},\n  \"flag\": true,\n  \"extra\": 9,\n  \"a\": 1,\n"
         "  \"b\": 2\n}\n"},
        {"kind:byte shape:switch kind (1: (r:double) 2: ()) flag:bool "
         "switch flag (1: (extra:int) else: ())",
         "01 3F F8 00 00 00 00 00 00 00", "",
         "{\n  \"kind\": 1,\n  \"shape\": {\n    \"r\": 1.5\n  },\n  \"flag\": false\n}\n"},
        // A finite float is a number; what the value alone would lose makes an object of it.
        {"f:float nan:float inf:double ninf:float b:bool arr:bytes s:utf c:chars",
         "3F 80 00 00 7F C0 00 01 7F F0 00 00 00 00 00 00 FF 80 00 00 02 FF FF FF FF 00 03 E0 80 "
         "80 00 00 00 01 41 00",
         "",
         "{\n  \"f\": 1,\n  \"nan\": {\"value\":null,\"bits\":\"7fc00001\"},\n"
         "  \"inf\": {\"value\":null,\"bits\":\"7ff0000000000000\"},\n"
         "  \"ninf\": {\"value\":null,\"bits\":\"ff800000\"},\n"
         "  \"b\": {\"value\":true,\"byte\":2},\n  \"arr\": {\"value\":\"\",\"count\":-1},\n"
         "  \"s\": {\"value\":\"\\u0000\",\"encoded\":\"0003e08080\"},\n  \"c\": \"A\"\n}\n"},
        {"l:long", "00 20 00 00 00 00 00 01", "--int64-numbers",
         "{\n  \"l\": 9007199254740993\n}\n"},
        {"l:long", "00 20 00 00 00 00 00 01", "--int64-strings",
         "{\n  \"l\": \"9007199254740993\"\n}\n"},
        {"x:short", "FF FF 00 01", "--offset 2", "{\n  \"x\": 1\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("doc.bin"), FromHex(c.hex));
        const Result r = Tvnio("decode --json " + std::string(c.args) + " --schema '" + c.schema +
                               "' '" + Temp("doc.bin") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.document);
        EXPECT_TRUE(IsJson(r.out));
    }
}

// On bad data the document stops where the lines would, unclosed: a group's members so far,
// and nothing of a repeated group whose count is bad.
TEST(Tvnio, ADocumentStopsWhereTheLinesWould) {
    const struct {
        const char* schema;
        const char* hex;
        const char* document;
        const char* err;
    } cases[] = {
        {"v:byte recs:(k:short o:(t:byte = 5))*", "01 00 01 05 00 02 06",
         "{\n  \"v\": 1,\n  \"recs\": [\n    {\n      \"k\": 1,\n      \"o\": {\n        \"t\": 5\n"
         "      }\n    },\n    {\n      \"k\": 2,\n      \"o\": {",
         "tvnio: bad constant at byte 6: \"recs[1].o.t\" is 6, not 5\n"},
        {"n:byte recs:(k:int){n}", "FF", "{\n  \"n\": -1",
         "tvnio: bad count at byte 1: \"n\" is -1, and a count cannot be negative\n"},
        {"a:int s:utf", "00 00 00 01 00 05 41", "{\n  \"a\": 1",
         "tvnio: value 1 (utf \"s\") at byte 4 is cut short: 5 bytes needed, 1 left at "
         "byte 6\n"},
        {"a:int", "00 00 00 01 00", "{\n  \"a\": 1", "tvnio: 1 bytes left over at byte 4\n"},
        {"a:int", "00 00", "",
         "tvnio: value 0 (int \"a\") at byte 0 is cut short: 4 "
         "bytes needed, 2 left at byte 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("bad.bin"), FromHex(c.hex));
        const Result r = Tvnio("decode --json --schema '" + std::string(c.schema) + "' '" +
                               Temp("bad.bin") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.document);
        EXPECT_EQ(r.err, c.err);
    }
}

// The document form: members found by the schema's names (in any order), a value as a line's
// "value" or its object form, groups as objects and arrays, switches by their selector.
TEST(Tvnio, EncodeWritesADocumentByTheSchema) {
    const std::string every =
        "b:bool i:byte u:ubyte s:short us:ushort c:char n:int ui:uint l:long f:float d:double "
        "t:utf "
        "y:bytes cs:chars id:uuid uid:uid";
    const std::string shapes =
        "hdr:(v:short) n:ubyte recs:(id:byte sh:switch id (1: (r:byte) else: ())){n}\n"
        "k:byte switch k (0: (z:byte)) tail:(w:byte)*";
    const struct {
        std::string schema, document;
        const char* hex;
    } cases[] = {
        {every,
         "{\"uid\": \"ffeeddccbbaa9988776655443322\", \"id\": "
         "\"00112233-4455-6677-8899-AABBCCDDEEFF\", \"cs\": \"hi\", \"y\": \"0102\", \"t\": "
         "\"\\u00e9\", \"d\": 1.5, \"f\": 0.1, \"l\": \"-5\", \"n\": 7, \"ui\": 4294967295, \"c\": "
         "65, "
         "\"us\": 65535, "
         "\"s\": -2, \"u\": \"255\", \"i\": -1, \"b\": true}",
         "01 FF FF FF FE FF FF 00 41 00 00 00 07 FF FF FF FF FF FF FF FF FF FF FF FB 3D CC CC CD "
         "3F F8 00 00 "
         "00 00 00 00 00 02 C3 A9 00 00 00 02 01 02 00 00 00 02 68 00 69 00 00 11 22 33 44 55 66 "
         "77 88 99 AA BB CC DD EE FF FF EE DD CC BB AA 99 88 77 66 55 44 33 22"},
        // The object forms: NaN's bits, a bool's byte, a negative count; bits alone.
        {"f:float b:bool y:bytes g:double c:char",
         "{\"f\":{\"value\":null,\"bits\":\"7fc00001\"},\"b\":{\"value\":true,\"byte\":2},"
         "\"y\":{\"value\":\"\",\"count\":-1},\"g\":{\"bits\":\"fff0000000000000\"},\"c\":\"A\"}",
         "7F C0 00 01 02 FF FF FF FF FF F0 00 00 00 00 00 00 00 41"},
        {shapes,
         "{\n  \"hdr\": {\"v\": 1}, \"n\": 2,\n  \"recs\": [{\"id\": 1, \"sh\": {\"r\": 9}}, "
         "{\"sh\": {}, \"id\": 2}],\n  \"k\": 0, \"z\": 5, \"tail\": [{\"w\": 1}, {\"w\": 2}]\n}\n",
         "00 01 02 01 09 02 00 05 01 02"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":0,\"recs\":[],\"k\":0,\"z\":5,\"tail\":[]}",
         "00 01 00 00 05"},
        {"p:(q:byte){2} m:raw{2} = 0xcafe", "{\"m\":\"CAFE\",\"p\":[{\"q\":1},{\"q\":2}]}",
         "01 02 CA FE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Spill(Temp("doc.json"), c.document);
        for (const char* json : {"", "--json "}) {
            const Result r = Tvnio(std::string("encode ") + json + "--schema '" + c.schema + "' '" +
                                   Temp("doc.json") + "'");
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Hex(r.out), c.hex);
        }
    }
    // From standard input, the first line read ahead is read again.
    Spill(Temp("doc.json"),
          "{\"hdr\":{\"v\":1},\n\"n\":0,\"recs\":[],\"k\":0,\"z\":5,\"tail\":[]}");
    const Result piped = Tvnio("encode --schema '" + shapes + "' < '" + Temp("doc.json") + "'");
    EXPECT_EQ(Hex(piped.out), "00 01 00 00 05");
    // A compact document (jq -c) longer than the first line read ahead: its nesting shows it.
    std::string compact = "{\"tail\":[{\"w\":1}";
    for (int i = 1; i < 200000; ++i) compact += ",{\"w\":1}";
    Spill(Temp("doc.json"), compact + "]}\n");
    const Result longLine = Tvnio("encode --schema 'tail:(w:byte)*' < '" + Temp("doc.json") + "'");
    EXPECT_EQ(longLine.status, 0) << longLine.err;
    EXPECT_TRUE(longLine.out == std::string(200000, '\1'));
    // A JSON line as long, whose string holds brackets and escaped quotes, stays a line.
    std::string brackets;
    for (int i = 0; i < 300000; ++i) brackets += "a\\\"{[";
    Spill(Temp("line.json"), "{\"type\":\"chars\",\"value\":\"" + brackets + "\"}\n");
    const Result longString = Tvnio("encode --schema 'c:chars' < '" + Temp("line.json") + "'");
    EXPECT_EQ(longString.status, 0) << longString.err;
    EXPECT_EQ(longString.out.size(), 4 + 2 * 4 * 300000U);
    // A first line that looks like a JSON line is one, unless --json says otherwise.
    Spill(Temp("line.json"), "{\"type\":\"int\",\"value\":1}\n");
    EXPECT_EQ(
        Hex(Tvnio("encode --json --schema 'type:utf value:byte' '" + Temp("line.json") + "'").out),
        "00 03 69 6E 74 01");
    EXPECT_EQ(Tvnio("encode --schema 'type:utf value:byte' '" + Temp("line.json") + "'").err,
              "tvnio: line 1: an int where the schema has utf \"type\" (schema at line 1, "
              "column 1)\n");
}

TEST(Tvnio, EncodeRefusesADocumentThatDoesNotFit) {
    const std::string shapes =
        "hdr:(v:short) n:ubyte recs:(id:byte sh:switch id (1: (r:byte) else: ())){n}\n"
        "k:byte switch k (0: (z:byte)) tail:(w:byte)*";
    const std::string tail = ",\"k\":0,\"z\":5,\"tail\":[]}";
    const struct {
        std::string schema, document;
        int status;
        const char* err;
    } cases[] = {
        {shapes, "{\"hdr\":{\"v\":1},\"n\":2,\"recs\":[{\"id\":1,\"sh\":{\"r\":9}}]" + tail, 1,
         "tvnio: recs: an array of 1 where \"n\" is 2 (schema at line 1, column 23)\n"},
        {"p:(q:byte){2}", "{\"p\":[{\"q\":1}]}", 1,
         "tvnio: p: an array of 1 where the schema has {2} (schema at line 1, column 1)\n"},
        // Counts by expressions and weights, sizes of sized groups.
        {"n:byte p:(q:byte){n + 1}", "{\"n\":0,\"p\":[]}", 1,
         "tvnio: p: an array of 0 where \"n + 1\" is 1 (schema at line 1, column 8)\n"},
        {"n:byte r:raw{n * 2}", "{\"n\":1,\"r\":\"aa\"}", 1,
         "tvnio: r: raw of 1 bytes where the schema has raw{n * 2} \"r\" (schema at line 1, "
         "column 8), whose \"n * 2\" is 2\n"},
        {"n:byte p:(t:byte e:switch t (5 counts 2: (v:long) else: ())){n - 1}",
         "{\"n\":4,\"p\":[{\"t\":5,\"e\":{\"v\":1}}]}", 1,
         "tvnio: p: an array of 1 entries that count 2 where \"n - 1\" is 3 (schema at line 1, "
         "column 8)\n"},
        {"n:byte p:(t:byte e:switch t (5 counts 2: (v:long) else: ())){n - 1}",
         "{\"n\":3,\"p\":[{\"t\":5,\"e\":{\"v\":1}},{\"t\":1,\"e\":{}},{\"t\":1}]}", 1,
         "tvnio: p: an array of 3 entries where \"n - 1\" is 2, which the first 1 use up (schema "
         "at line 1, column 8)\n"},
        {"n:byte p:(t:byte e:switch t (5 counts 2: (v:long) else: ())){n - 1}",
         "{\"n\":3,\"p\":[{\"t\":1,\"e\":{}},{\"t\":5,\"e\":{\"v\":1}}]}", 1,
         "tvnio: p[1]: a round that counts 2 where \"n - 1\" is 2 and 1 of it are used before it "
         "(schema at line 1, column 8)\n"},
        {"n:byte g:(a:byte b:(c:byte)*)[n]", "{\"n\":1,\"g\":{\"a\":1,\"b\":[{\"c\":2}]}}", 1,
         "tvnio: g: 2 bytes in the sized group \"g\" (schema at line 1, column 8), whose size "
         "\"n\" is 1\n"},
        // The other alternative's member is left over; the chosen one's is missing.
        {shapes,
         "{\"hdr\":{\"v\":1},\"n\":2,\"recs\":[{\"id\":1,\"sh\":{\"r\":9}},{\"id\":2,\"sh\":{\"r\":"
         "1}}]" +
             tail,
         1, "tvnio: recs[1].sh.r: a member that the schema does not have\n"},
        {shapes,
         "{\"hdr\":{\"v\":1},\"n\":2,\"recs\":[{\"id\":1,\"sh\":{}},{\"id\":2,\"sh\":{}}]" + tail,
         1,
         "tvnio: recs[0].sh.r: nothing where the schema has byte \"recs[0].sh.r\" (schema at line "
         "1, column 55)\n"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":1,\"recs\":[3]" + tail, 1,
         "tvnio: recs[0]: a number where the schema has a round of the repeated group \"recs\" "
         "(schema at line 1, column 23)\n"},
        {shapes, "{\"hdr\":[],\"n\":2}", 1,
         "tvnio: hdr: an array where the schema has the group \"hdr\" (schema at line 1, column "
         "1)\n"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":0,\"recs\":[],\"k\":0,\"tail\":[]}", 1,
         "tvnio: z: nothing where the schema has byte \"z\" (schema at line 2, column 22)\n"},
        {shapes, "{\"hdr\":{\"v\":1},\"n\":0,\"recs\":[],\"k\":0,\"z\":5,\"tail\":[],\"x\":1}", 1,
         "tvnio: x: a member that the schema does not have\n"},
        {"s:short", "{\"s\":\"0x1\"}", 1,
         "tvnio: s: the value of a short must be an integer (schema at line 1, column 1)\n"},
        {"s:short", "{\"s\":40000}", 1,
         "tvnio: s: the value of a short is out of range (schema at line 1, column 1)\n"},
        {"s:utf", "{\"s\":5}", 1,
         "tvnio: s: a number where the schema has utf \"s\" (schema at line 1, column 1)\n"},
        {"s:short", "{\"s\":{\"value\":1,\"bits\":\"00\"}}", 1,
         "tvnio: s.bits: a member that the schema does not have\n"},
        {"s:short", "{\"s\":{\"count\":1}}", 1,
         "tvnio: s.count: a member that the schema does not have\n"},
        {"s:uint", "{\"s\":{\"value\":1,\"sign\":\"+\"}}", 1,
         "tvnio: s.sign: a member that the schema does not have\n"},
        {"s:short", "{\"s\":{}}", 1,
         "tvnio: s: no \"value\" where the schema has short \"s\" (schema at line 1, column 1)\n"},
        // A bool's "byte" and a float's "bits" may stand alone, but something must.
        {"b:bool", "{\"b\":{}}", 1,
         "tvnio: b: no \"value\" where the schema has bool \"b\" (schema at line 1, column 1)\n"},
        {"f:float", "{\"f\":{\"value\":null}}", 1,
         "tvnio: f: no \"value\" where the schema has float \"f\" (schema at line 1, column 1)\n"},
        {"m:raw{2} = 0xcafe", "{\"m\":\"cafd\"}", 1,
         "tvnio: m: the constant raw{2} \"m\" (schema at line 1, column 1) is 0xcafd, not "
         "0xcafe\n"},
        {"m:raw{2}", "{\"m\":\"cafe00\"}", 1,
         "tvnio: m: raw of 3 bytes where the schema has raw{2} \"m\" (schema at line 1, column "
         "1)\n"},
        {"k:byte switch k (1: ())", "{\"k\":2}", 1,
         "tvnio: \"k\" is 2, and the switch has no label for it and no else\n"},
        // The document itself: its place, or the path of its trouble.
        {"a:int", "{\"a\":1,\n \"a\":2}", 1,
         "tvnio: a: the key appears twice (document at line 2, column 4)\n"},
        {"a:int", "{\"a\":\n  }", 1, "tvnio: document at line 2, column 3: not valid JSON\n"},
        {"a:int", "{\"a\":1} x", 1, "tvnio: document at line 1, column 9: not valid JSON\n"},
        {"a:int", "[1]", 1, "tvnio: document at line 1, column 1: not a JSON object\n"},
        {"a:(b:int)", "{\"a\":{\"b\":1e999}}", 1,
         "tvnio: a.b: the number 1e999 is out of range (document at line 1, column 16)\n"},
        {"a:int", std::string("{\"a\":\n\0}", 8), 1,
         "tvnio: document at line 2, column 1: a NUL byte\n"},
        {"a:int", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}", 1,
         "tvnio: document at line 1, column 137: nested more than 132 deep, which no schema "
         "needs\n"},
        // A schema whose values are not all named cannot name them in a document.
        {"a:int (int)", "{\"a\":1}", 2,
         "tvnio: --json needs a name for every field and every repeated group: the int at line "
         "1, column 8 has none\n"},
        {"(a:int){2}", "{\"a\":1}", 2,
         "tvnio: --json needs a name for every field and every repeated group: the repeated "
         "group at line 1, column 1 has none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Spill(Temp("out.bin"), "precious");
        Spill(Temp("doc.json"), c.document);
        const Result r = Tvnio("encode --json --schema '" + c.schema + "' '" + Temp("doc.json") +
                               "' -o '" + Temp("out.bin") + "'");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(Slurp(Temp("out.bin")), "precious");
    }
    EXPECT_EQ(Tvnio("encode --json '" + Temp("doc.json") + "'").err,
              "tvnio: --json needs --schema or --schema-file\n");
}

}  // namespace
