// SPDX-License-Identifier: MIT
// An integer expression of a schema, as a count, a raw field's size or a sized group's size:
// literals and integer fields joined by +, - and * and grouped by parentheses.
//
// The parser builds it with its fields already resolved to the slots that hold their values
// and with every part that names no field folded into one literal, so `n - (1 + 1)` is held as
// `n - 2`. Evaluating it is a walk of a short list of steps (postfix order) with int64
// arithmetic: a step that overflows 64 bits makes the whole value unknown, which the reader
// of a stream reports as bad data, since the fields came from the data. The walk needs a stack
// no deeper than kMaxStack, as the parser bounds the nesting of parentheses.
//
// An expression is a value type: copy it freely; one thread at a time per object, any number
// reading a const one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvnio {

// How deep parentheses may nest in an expression; deeper is a schema error.
constexpr int kMaxExpressionNesting = 32;

class Expression {
public:
    enum class Op : std::uint8_t { Literal, Field, Add, Subtract, Multiply };
    struct Step {
        Op op;
        std::int64_t value;  // Literal: the value; Field: the slot
    };

    // What Solve finds for a wanted result.
    enum class Solved {
        Value,       // value: the field's value that gives the result
        NoSolution,  // the field has no int64 value that gives it (an odd result under 2 * n)
        NotSolvable  // the expression is not one field plus, minus or times a constant
    };
    struct Solution {
        Solved solved;
        std::int64_t value;
    };

    // Most values that Evaluate holds at once, for any expression that the parser makes.
    static constexpr std::size_t kMaxStack = 2 * kMaxExpressionNesting + 4;

    Expression() = default;
    // `steps` in postfix order; `text` as the schema writes it, for messages.
    Expression(std::vector<Step> steps, std::string text);

    bool empty() const { return m_steps.empty(); }
    const std::vector<Step>& steps() const { return m_steps; }
    const std::string& text() const { return m_text; }

    // The value with the fields' values taken from `slots` (indexed by slot), or nothing if a
    // step overflows int64.
    std::optional<std::int64_t> Evaluate(const long long* slots) const;

    // Whether Solve can find the field for a result, known when the schema is parsed: the
    // expression is one field alone, or one field plus, minus or times a nonzero constant in
    // either order (`n - 1`, `2 * n`, `1 + n`, `10 - n`).
    bool Solvable() const { return m_solvedSlot != kNone; }
    // The slot of the field that Solve finds (Solvable() only).
    std::size_t SolvedSlot() const { return m_solvedSlot; }
    // The field's value for which the expression is `wanted`.
    Solution Solve(std::int64_t wanted) const;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::vector<Step> m_steps;
    std::string m_text;
    // A solvable expression is field op constant, or constant op field (fieldFirst false).
    std::size_t m_solvedSlot = kNone;
    Op m_solvedOp = Op::Field;
    std::int64_t m_constant = 0;
    bool m_fieldFirst = true;
};

// a + b, a - b, a * b in int64, or nothing where the result does not fit.
std::optional<std::int64_t> Apply(Expression::Op op, std::int64_t a, std::int64_t b);

}  // namespace tvnio
