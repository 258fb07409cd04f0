// SPDX-License-Identifier: MIT
// --recount: each count field and raw{name} size field takes its value from the data after it
// and is written again, through EncodeOptions::patch, once that value is known.
#pragma once

#include "encode/CheckedEncoder.h"
#include "schema/Schema.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvnio {

// What does not fit the schema: after "line N: " in the lines form (or alone, once the lines
// have ended or for --recount), after its path in a document (or alone, at the top).
struct Mismatch {
    std::string message;
    bool atLine;
    std::string where;
};

// The output failed while a field was written again: the caller reports it.
struct PatchFailed {};

// The count and size fields of one encoding, by slot, while they wait for their values. It
// borrows the schema's text, the slots of the fields' values and the options, which must
// outlive it. A value that cannot be the field's throws Mismatch ("--recount: ..."); a patch
// that fails throws PatchFailed.
class Recounts {
public:
    Recounts(const std::string& text, std::vector<long long>& slots, const EncodeOptions& options)
        : m_text(text), m_slots(slots), m_options(options), m_recounts(slots.size()) {}

    // The integer field `field`, at `path`, was written at `offset`: its value waits for the
    // data after it.
    void Note(const Item& field, const std::string& path, std::uint64_t offset);
    // The switch `item` chose by its selector's value as written: while that value waits, the
    // value found must choose the same alternative.
    void Chose(const Item& item);
    // `user` (a counted group, a raw{name} or raw{expr}, a sized group) at `by` found `value`
    // for its count or size, and so its field the value that solves the expression for it
    // (a value that none gives, or that is negative, throws Mismatch); or, `open`,
    // any value above 0 (see CheckedWriter::Shapeless), which leaves the field as it is until
    // another user gives it one.
    void Recounted(const Item& user, std::uint64_t value, const std::string& by, bool open = false);

private:
    // The field whose value the data after it gives, while --recount waits for that.
    struct Recount {
        const Item* field = nullptr;
        std::string path;
        std::uint64_t offset = 0;
        bool known = false;
        std::uint64_t value = 0;
        std::string by;                     // the group or raw field that gave the value
        std::string openBy;                 // a group whose rounds left the value open (Shapeless)
        std::vector<const Item*> selected;  // the switches that chose by the value as written
    };

    std::uint64_t Solved(const Expression& expression, const Recount& count, std::uint64_t wanted,
                         const std::string& by) const;
    void Write(Recount& count, const Item& user, std::uint64_t value, const std::string& by);
    [[noreturn]] static void Recounting(const std::string& message);

    const std::string& m_text;
    std::vector<long long>& m_slots;
    const EncodeOptions& m_options;
    std::vector<Recount> m_recounts;  // by slot
};

// Whether reading `items` now, by the values of the fields before them (`slots`), would take no
// line (and so no byte): no field, only switches that choose such an alternative and groups
// that are counted 0 or have such a body.
bool TakesNothing(const std::vector<Item>& items, const std::vector<long long>& slots);

}  // namespace tvnio
