// SPDX-License-Identifier: MIT
#include "encode/DocumentNode.h"

#include <utility>

namespace tvnio {
namespace {

using json = JsonLine::json;

// A scalar, or an object or an array as its kind, past its events.
Node Shallow(EventSource& source) {
    const Event& first = source.Peek();
    Node node;
    switch (first.kind) {
        case Event::Kind::Null:
            // The scalar is already null by default.
            break;
        case Event::Kind::False:
        case Event::Kind::True:
            node.scalar = first.kind == Event::Kind::True;
            break;
        case Event::Kind::Integer:
            node.scalar = first.integer;
            break;
        case Event::Kind::Unsigned:
            node.scalar = first.unsigned_;
            break;
        case Event::Kind::Float:
            node.scalar = first.real;
            node.text = first.text;
            break;
        case Event::Kind::String:
            node.scalar = first.text;
            break;
        case Event::Kind::StartObject:
        case Event::Kind::StartArray:
            // The kind is read before SkipValue() moves the source on, because `first` refers to
            // the source's own event.
            node.kind =
                first.kind == Event::Kind::StartObject ? Node::Kind::Object : Node::Kind::Array;
            SkipValue(source);
            return node;
        case Event::Kind::Key:
        case Event::Kind::EndObject:
        case Event::Kind::EndArray:
        case Event::Kind::End:
            // Nothing is taken from the source here, and the node stays a null scalar.
            return node;  // not a value: the sources never place one here
    }
    source.Next();
    return node;
}

}  // namespace

std::string KindOf(const Node& node) {
    // Objects and arrays are told apart first: their scalar is left null, and the tests below
    // would call them "null".
    if (node.kind == Node::Kind::Object) return "an object";
    if (node.kind == Node::Kind::Array) return "an array";
    if (node.scalar.is_null()) return "null";
    if (node.scalar.is_boolean()) return "a boolean";
    if (node.scalar.is_string()) return "a string";
    return "a number";
}

Node ReadNode(EventSource& source) {
    // An array at the top is also reduced to its kind.
    if (source.Peek().kind != Event::Kind::StartObject) return Shallow(source);
    Node node;
    node.kind = Node::Kind::Object;
    source.Next();
    while (source.Peek().kind == Event::Kind::Key) {
        // The key is copied before Next() leaves its event.
        Member member{source.Peek().text, Node()};
        source.Next();
        // Shallow() takes the whole value, nested ones included, so the next event is another key
        // or the object's end. {"value":5,"x":[1,2]} gives two members, the second an Array
        // without its elements.
        member.value = Shallow(source);
        node.members.push_back(std::move(member));
    }
    source.Next();  // the object's end
    return node;
}

}  // namespace tvnio
