// SPDX-License-Identifier: MIT
// Checked encoding of a JSON document: each field's value is the member that its name keys in
// the innermost object, a named group read once and a named switch are objects, a repeated
// group an array of objects, one a round. Members that come before the schema wants them are
// held (HeldValues) until it does.
#pragma once

#include "encode/CheckedWriter.h"
#include "encode/DocumentEvents.h"
#include "encode/DocumentNode.h"
#include "encode/HeldValues.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvnio {

// Reads `document` (borrowed) by the schema as CheckedWriter writes it; its top level is an
// object, entered here.
class DocumentSource : public CheckedWriter {
public:
    DocumentSource(const Schema& schema, const std::string& text, Out& out,
                   const EncodeOptions& options, PieceSource& document);

    // The document's top level has nothing that the schema does not.
    void End() { Leave(); }

private:
    // A member's value, at the start of its events: in the document as it is read, or held.
    struct Taken {
        std::unique_ptr<Held> held;
        std::unique_ptr<HeldSource> replay;
        PieceSource* source = nullptr;
    };

    // An object of the document that is being read: where its events come from, the members
    // that came before the schema wanted them (in the document's order), whether its end has
    // been read, and the path that its messages name.
    struct Open {
        Taken from;
        std::vector<std::pair<std::string, Held>> held;
        bool ended = false;
        std::string path;
    };

    Type Value(const Item& item, Out& value) override;

    void EnterGroup(const Item& item) override;
    void LeaveGroup(const Item& /*item*/) override { Leave(); }
    std::optional<std::uint64_t> CountOf(const Item& group) override;
    void LeaveRounds(const Item& group, const Rounds& rounds) override;
    bool More(const Item& group, const Rounds& rounds) override;
    void EnterRound(const Item& group, std::uint64_t index) override;
    void LeaveRound(const Item& /*group*/) override { Leave(); }

    Type ObjectForm(const Item& item, PieceSource& source, Out& value);
    Type LongObject(const Item& item, PieceSource& source, Out& value);
    void CheckMembers(const Item& item, PieceSource& source);
    Type Write(const Item& item, const Node& node, Out& value);
    bool LongString(const Item& item, PieceSource& source);
    Taken Take(const Item& item);
    Taken Object(const Item& item);
    void Enter(Taken object, std::string path);
    void Leave();

    std::vector<Open> m_open;
    std::vector<Taken> m_arrays;  // the arrays of the repeated groups being walked, innermost last
    HoldSpace m_space;
    std::vector<Event> m_read;  // the events of a value in its object form, as it is read
};

}  // namespace tvnio
