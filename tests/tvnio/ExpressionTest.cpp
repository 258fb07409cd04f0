// SPDX-License-Identifier: MIT
// Count expressions by themselves: each row parsed as a count over two long fields a and b,
// evaluated with their values (int64 arithmetic, an overflow at any step making the value
// unknown), and solved for a wanted result (the field's value, no such value, or not a form
// that can be solved).
#include "schema/Schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using tvnio::Expression;

constexpr long long kMin = INT64_MIN;
constexpr long long kMax = INT64_MAX;

// The expression of the count {text} after the fields a and b.
Expression Parsed(const std::string& text) {
    const tvnio::Schema schema = tvnio::ParseSchema("a:long b:long (byte){" + text + "}");
    return schema.items.at(2).count;
}

std::string Evaluated(const Expression& expression, long long a, long long b) {
    const long long slots[] = {a, b};
    const auto value = expression.Evaluate(slots);
    return value ? std::to_string(*value) : "overflow";
}

std::string Solved(const Expression& expression, long long wanted) {
    const Expression::Solution s = expression.Solve(wanted);
    switch (s.solved) {
        case Expression::Solved::Value:
            return std::to_string(s.value);
        case Expression::Solved::NoSolution:
            return "none";
        case Expression::Solved::NotSolvable:
            return "unsolvable";
    }
    return "?";
}

TEST(Expression, EvaluatesWithOverflowAndSolvesForTheField) {
    const struct {
        const char* text;
        long long a, b;
        const char* value;
        long long wanted;
        const char* solved;  // a's value, or b's where b is the field solved for
    } cases[] = {
        // Each solvable form, in either order.
        {"a - 1", 6, 0, "5", 5, "6"},
        {"1 + a", 6, 0, "7", 5, "4"},
        {"a + 1", 6, 0, "7", 0, "-1"},
        {"10 - a", 3, 0, "7", 12, "-2"},
        {"2 * a", 3, 0, "6", 8, "4"},
        {"2 * a", 3, 0, "6", 7, "none"},  // odd under 2 * n
        {"b * 3", 0, 4, "12", -9, "-3"},
        {"(a)", 5, 0, "5", 5, "5"},
        {"a * (0 - 1)", kMin, 0, "overflow", kMin, "none"},
        {"a * (0 - 1)", 2, 0, "-2", kMax, "-9223372036854775807"},
        {"a - 1", 0, 0, "-1", kMax, "none"},  // no int64 a gives it
        {"a + 1", 0, 0, "1", kMin, "none"},
        {"0 - a", kMin, 0, "overflow", kMin, "none"},
        // Not one field with one constant.
        {"a + b", 2, 3, "5", 5, "unsolvable"},
        {"a * a", 3, 0, "9", 9, "unsolvable"},
        {"a * 0", 3, 0, "0", 0, "unsolvable"},
        {"(a - 1) * 2", 4, 0, "6", 6, "unsolvable"},
        // Overflow at the edges of each operation, and just inside them.
        {"a + 9223372036854775807", 1, 0, "overflow", 0, "-9223372036854775807"},
        {"a + 9223372036854775807", 0, 0, "9223372036854775807", 0, "-9223372036854775807"},
        {"a + b", kMin, -1, "overflow", 0, "unsolvable"},
        {"a + b", kMin + 1, -1, "-9223372036854775808", 0, "unsolvable"},
        {"a - b", kMin, 1, "overflow", 0, "unsolvable"},
        {"a - b", kMax, -1, "overflow", 0, "unsolvable"},
        {"a - b", kMin, -1, "-9223372036854775807", 0, "unsolvable"},
        {"a - b", kMax - 1, -1, "9223372036854775807", 0, "unsolvable"},
        {"a * b", kMin, -1, "overflow", 0, "unsolvable"},
        {"a * b", kMin, 1, "-9223372036854775808", 0, "unsolvable"},
        {"a * b", -4611686018427387904, 2, "-9223372036854775808", 0, "unsolvable"},
        {"a * b", 4611686018427387904, 2, "overflow", 0, "unsolvable"},
        {"a * b", -3, -4, "12", 0, "unsolvable"},
        {"a * 2 + b", 4611686018427387904, 0, "overflow", 0, "unsolvable"},
        {"b - a * 2", 3, 1, "-5", 0, "unsolvable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Expression expression = Parsed(c.text);
        EXPECT_EQ(Evaluated(expression, c.a, c.b), c.value);
        EXPECT_EQ(Solved(expression, c.wanted), c.solved);
        const bool solvable = std::string(c.solved) != "unsolvable";
        EXPECT_EQ(expression.Solvable(), solvable);
        if (solvable) {
            EXPECT_EQ(expression.SolvedSlot(), std::string(c.text).find('b') == 0 ? 1U : 0U);
        }
    }
}

// Evaluating the deepest nesting the parser takes stays within the stack it bounds.
TEST(Expression, DeepestNestingEvaluates) {
    std::string text = "a";
    for (int i = 0; i < tvnio::kMaxExpressionNesting; ++i) text = "b - (a * " + text + " + b)";
    const Expression expression = Parsed(text);
    EXPECT_EQ(Evaluated(expression, 1, 1), "1");  // each level negates: b - (a * x + b) is -x
}

}  // namespace
