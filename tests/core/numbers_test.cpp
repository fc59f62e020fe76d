/*
 * Checks by tables of input and expected result how damaged text is turned into numbers, how
 * doubles are rounded, how a Value changes kind, and how text patterns and time stamps are filled
 * in. The tests share no state, so they can run in any order.
 */
#include "app/value.h"
#include "core/numbers.h"
#include "core/text_format.h"

#include <gtest/gtest.h>

TEST(LenientNumbers, Integers)
{
    // Reading stops at the first character that does not fit, so "12.7" gives 12 and " 5" gives 0.
    // Numbers beyond int end at its limits instead of wrapping.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"250abc", 250}, {"abc", 0}, {"12.7", 12}, {"", 0}, {"-17", -17}, {"+8x", 8},
        {"--3", 0}, {" 5", 0}, {"-", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_int_lenient(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(LenientNumbers, Reals)
{
    // Unlike integers, characters that do not fit are skipped and reading goes on: "1a2.5b" is
    // read as 12.5, and the second point of "1.2.3" is dropped. A minus counts only in front or
    // after the exponent's e.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"0.35", 0.35}, {"1", 1.0}, {"abc", 0.0}, {"", 0.0}, {"-2.5", -2.5}, {"1a2.5b", 12.5},
        {"1.2.3", 1.23}, {"2e3", 2000.0}, {"5E-1", 0.5}, {"1,5", 15.0}, {"x-1", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parse_real_lenient(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(LenientNumbers, RoundsHalvesToEven)
{
    const struct {
        double v;
        int expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {35.0000001, 35}, {15.23, 15}, {14.77, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(round_half_even(c.v), c.expected) << c.v;
}

TEST(Value, ConvertsBetweenKinds)
{
    EXPECT_EQ(Value().to_int(), 0);
    EXPECT_EQ(Value().to_text(), QString());
    EXPECT_EQ(Value(QStringLiteral("42x")).to_int(), 42);
    EXPECT_EQ(Value(7).to_text(), QStringLiteral("7"));
    EXPECT_EQ(Value(2.5).to_int(), 2);
    // The kind held matters as well as the number.
    EXPECT_TRUE(Value(0).is_integer_zero());
    EXPECT_FALSE(Value(QStringLiteral("0")).is_integer_zero());
}

TEST(TextFormat, FillsPatternsOnce)
{
    EXPECT_EQ(fill_pattern(QStringLiteral("Станция-%1 (%2)"), {QStringLiteral("Radio"), QStringLiteral("A - B")}),
              QStringLiteral("Станция-Radio (A - B)"));
    // An argument holding a placeholder is not expanded again.
    EXPECT_EQ(fill_pattern(QStringLiteral("%1|%2"), {QStringLiteral("%2"), QStringLiteral("x")}), QStringLiteral("%2|x"));
    EXPECT_EQ(fill_pattern(QStringLiteral("100%% %1"), {QStringLiteral("a")}), QStringLiteral("100% a"));
    // A placeholder without an argument stays as written.
    EXPECT_EQ(fill_pattern(QStringLiteral("%3"), {QStringLiteral("a")}), QStringLiteral("%3"));
}

TEST(TextFormat, TimeStamps)
{
    const struct {
        QDateTime when;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)), "D:M:Y-h:m:s", "05:03:2024-09:07:02"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "D:M:Y-h:m:s", "31:12:2025-23:59:59"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0, 5)), "D:M:Y-h:m:s", "01:01:2026-00:00:05"},
        {QDateTime(QDate(2010, 3, 5), QTime(14, 7, 9)), "D.M.Y.h.m.s", "05.03.2010.14.07.09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_stamp(QString::fromUtf8(c.pattern), c.when), QString::fromUtf8(c.expected));
}
