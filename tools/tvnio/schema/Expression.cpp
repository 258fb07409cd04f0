// SPDX-License-Identifier: MIT
#include "schema/Expression.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tvnio {
namespace {

// Evaluates integer expressions held as postfix steps, and solves the simple ones backwards for
// their one field. The constructor recognises the solvable shapes once and keeps slot, operator
// and constant, which Solve then inverts. Evaluate, and Solve for plus and minus, go through
// Apply, which tests the range before it computes, because signed overflow is undefined in C++.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// |v| as unsigned, which holds |INT64_MIN| too.
std::uint64_t Magnitude(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    // Unsigned negation wraps, so INT64_MIN gives 2^63 where -v would overflow.
    return v < 0 ? std::uint64_t{0} - u : u;
}

std::optional<std::int64_t> Product(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return std::int64_t{0};
    const bool negative = (a < 0) != (b < 0);
    // A negative product may reach 2^63 in magnitude, a positive one only 2^63 - 1.
    const std::uint64_t limit = negative ? Magnitude(kMin) : static_cast<std::uint64_t>(kMax);
    const std::uint64_t ua = Magnitude(a), ub = Magnitude(b);
    // Dividing keeps this test from overflowing itself; ub is nonzero because zero operands
    // returned above.
    if (ua > limit / ub) return std::nullopt;
    const std::uint64_t p = negative ? std::uint64_t{0} - ua * ub : ua * ub;
    std::int64_t result;
    std::memcpy(&result, &p, sizeof result);
    return result;
}

}  // namespace

std::optional<std::int64_t> Apply(Expression::Op op, std::int64_t a, std::int64_t b) {
    switch (op) {
        case Expression::Op::Add:
            if ((b > 0 && a > kMax - b) || (b < 0 && a < kMin - b)) return std::nullopt;
            return a + b;
        case Expression::Op::Subtract:
            // With b = INT64_MIN, kMax + b is -1, so an a of 0 or more is refused; testing by -b
            // would overflow.
            if ((b < 0 && a > kMax + b) || (b > 0 && a < kMin + b)) return std::nullopt;
            return a - b;
        case Expression::Op::Multiply:
            return Product(a, b);
        case Expression::Op::Literal:
        case Expression::Op::Field:
            break;
    }
    throw std::logic_error("Apply takes an operator");
}

Expression::Expression(std::vector<Step> steps, std::string text)
    : m_steps(std::move(steps)), m_text(std::move(text)) {
    const auto& s = m_steps;
    if (s.size() == 1 && s[0].op == Op::Field) {
        m_solvedSlot = static_cast<std::size_t>(s[0].value);
        return;
    }
    // A longer form such as 2 * n + 1 (five steps) leaves m_solvedSlot at kNone, so Solvable()
    // stays false.
    if (s.size() != 3 || s[2].op == Op::Literal || s[2].op == Op::Field) return;
    const bool fieldFirst = s[0].op == Op::Field && s[1].op == Op::Literal;
    const bool constantFirst = s[0].op == Op::Literal && s[1].op == Op::Field;
    // n * n has three steps but no constant, and stops here.
    if (!fieldFirst && !constantFirst) return;
    m_constant = fieldFirst ? s[1].value : s[0].value;
    // n * 0 is 0 whatever n is, so no value of n is the one that gives it.
    if (s[2].op == Op::Multiply && m_constant == 0) return;
    m_solvedSlot = static_cast<std::size_t>(fieldFirst ? s[0].value : s[1].value);
    m_solvedOp = s[2].op;
    m_fieldFirst = fieldFirst;
}

std::optional<std::int64_t> Expression::Evaluate(const long long* slots) const {
    std::int64_t stack[kMaxStack];
    std::size_t depth = 0;
    for (const Step& step : m_steps) {
        switch (step.op) {
            case Op::Literal:
                stack[depth++] = step.value;
                break;
            case Op::Field:
                stack[depth++] = slots[step.value];
                break;
            case Op::Add:
            case Op::Subtract:
            case Op::Multiply: {
                const std::optional<std::int64_t> v =
                    Apply(step.op, stack[depth - 2], stack[depth - 1]);
                if (!v) return std::nullopt;
                // The result replaces both operands: for 10 - n with n = 3, depth goes from 2 to 1
                // and stack[0] from 10 to 7.
                stack[--depth - 1] = *v;
                break;
            }
        }
    }
    return stack[0];
}

Expression::Solution Expression::Solve(std::int64_t wanted) const {
    if (!Solvable()) return {Solved::NotSolvable, 0};
    std::optional<std::int64_t> value;
    switch (m_steps.size() == 1 ? Op::Field : m_solvedOp) {
        case Op::Field:
            value = wanted;
            break;
        case Op::Add:  // n + c = wanted
            value = Apply(Op::Subtract, wanted, m_constant);
            break;
        case Op::Subtract:  // n - c = wanted, or c - n = wanted
            // n - 1 = 3 gives 3 + 1 = 4; 10 - n = 3 gives 10 - 3 = 7.
            value = m_fieldFirst ? Apply(Op::Add, wanted, m_constant)
                                 : Apply(Op::Subtract, m_constant, wanted);
            break;
        case Op::Multiply:  // n * c = wanted, c not 0
            // INT64_MIN / -1 does not fit and its % is undefined too, so that pair is excluded
            // before the remainder is taken. For 2 * n, wanted 8 gives 4, while 7 leaves a
            // remainder and no value.
            if (!(wanted == kMin && m_constant == -1) && wanted % m_constant == 0)
                value = wanted / m_constant;
            break;
        case Op::Literal:
            break;
    }
    // An inverse that overflows and a wanted that is no multiple of the constant both end here.
    if (!value) return {Solved::NoSolution, 0};
    return {Solved::Value, *value};
}

}  // namespace tvnio
