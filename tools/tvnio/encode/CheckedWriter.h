// SPDX-License-Identifier: MIT
// The part of checked encoding that lines and documents share: the schema's walk with each
// field's value checked against the schema and written, switches and counts taken from the
// values written, --recount's fields noted, and the messages that name the schema's items.
// Where the values come from, and whether another round is there, is LineSource's or
// DocumentSource's.
#pragma once

#include "encode/CheckedEncoder.h"
#include "encode/LongValue.h"
#include "encode/Recount.h"
#include "schema/Schema.h"
#include "schema/Walk.h"

#include <tarvon/TvnIOu.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace tvnio {

using Out = tarvon::io::CDataOutputStream;

// The bytes of one field as a stream writes them, in room kept from field to field (a string
// stream, emptied for each field, gave its room away, and its str() copied the bytes out).
class FieldBytes : public std::streambuf {
public:
    FieldBytes();
    void Clear() { setp(m_room.data(), m_room.data() + m_room.size()); }
    std::string_view Bytes() const { return {pbase(), static_cast<std::size_t>(pptr() - pbase())}; }

protected:
    int_type overflow(int_type c) override;

private:
    std::string m_room;
};

// Walks the schema as decoding does and writes each field's value to `out` (borrowed, as are
// the schema's text and the options). Throws Mismatch for a value that does not fit; what the
// sources throw besides passes through.
class CheckedWriter : public Walk<CheckedWriter> {
public:
    // A document's messages name the item's path; those of lines name their line (the caller
    // adds it).
    CheckedWriter(const Schema& schema, const std::string& text, Out& out,
                  const EncodeOptions& options, bool document);
    virtual ~CheckedWriter() = default;

protected:
    // The next value for `item`, a field, written to `value`: its type as the input gives it.
    virtual Type Value(const Item& item, Out& value) = 0;
    // After the value's type was found good: what else the source checks of it.
    virtual void CheckValue(const Item& /*item*/) {}

    // The walk's hooks that depend on the source.
    virtual std::optional<std::uint64_t> CountOf(const Item& group) = 0;
    virtual bool More(const Item& group, const Rounds& rounds) = 0;
    virtual void EnterGroup(const Item& /*item*/) {}
    virtual void LeaveGroup(const Item& /*item*/) {}
    virtual void EnterRounds(const Item& /*group*/) {}
    virtual void LeaveRounds(const Item& /*group*/, const Rounds& /*rounds*/) {}
    virtual void EnterRound(const Item& /*group*/, std::uint64_t /*index*/) {}
    virtual void LeaveRound(const Item& /*group*/) {}

    // Those that it shares.
    void Field(const Item& item);
    std::int64_t Selector(const Item& item);
    void NoAlternative(const Item& item, std::int64_t value);
    std::uint64_t Progress() const { return m_written; }
    void Overweight(const Item& group, const Rounds& rounds, std::uint64_t weight);
    void EnterSized(const Item& item);
    void LeaveSized(const Item& item);
    // Whether a sized group is being written (a '*' group inside one ends with it).
    bool InSized() const { return !m_sizedStarts.empty(); }
    // Where the innermost sized group being written ends, where its size is known before its
    // bytes are (not under --recount, which sets it from them).
    std::optional<std::uint64_t> SizedEnd() const { return m_sizedEnds.back(); }

    // How many times a counted group is read, by its count or its count field.
    std::uint64_t Times(const Item& group);
    // Whether `length` rounds of a counted group, from `rounds`, leave its count open: one
    // round that took no bytes is what decoding reads for any count above 0 (it stops there,
    // as nothing would change), so the count field keeps its value, or takes that of another
    // group it counts.
    bool Shapeless(const Item& group, const Rounds& rounds, std::uint64_t length) const;
    // The count of a weighted group's rounds, their weights: "\"n - 1\" is 6".
    static std::string Weights(const Item& group, std::uint64_t count);
    // How many rounds a counted group has: `times`, or `read` (if not 0) where its rounds take
    // no bytes from there on.
    static std::string Reads(const Item& group, std::uint64_t times, std::uint64_t read);

    // "int "records[2].id" (schema at line 3, column 5)".
    std::string Expected(const Item& item) const;
    // The path of the level being read: "records[2]", or empty at the top.
    std::string Here() const;
    std::string PathOf(const Item& item) const;
    // In the lines form, at the current line; in a document, at the item's path.
    [[noreturn]] void Fail(const std::string& message, const Item& item) const;
    [[noreturn]] static void FailAt(const std::string& message, const std::string& where);

    const std::string& m_text;
    const EncodeOptions& m_options;
    std::vector<long long> m_slots;
    Recounts m_recounts;
    // Set by Value() for a long bytes, raw or chars value read in pieces: its bytes, written
    // by Field() in place of the value's buffer.
    std::unique_ptr<LongValue> m_long;

private:
    friend class Walk<CheckedWriter>;

    void Raw(const Item& item, std::uint64_t size);
    // The bytes of a constant's value are the constant's.
    void Constant(const Item& item, std::string_view bytes) const;

    Out& m_out;
    const bool m_document;
    FieldBytes m_field;  // the bytes of the field being written
    std::ostream m_fieldStream{&m_field};
    std::uint64_t m_written = 0;
    std::vector<std::uint64_t> m_sizedStarts;  // where each sized group being written starts
    std::vector<std::optional<std::uint64_t>> m_sizedEnds;  // and ends, if that is known
};

}  // namespace tvnio
