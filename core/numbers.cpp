/*
 * Reads numbers out of text by walking its characters by hand, so that odd input still gives a
 * value, and rounds reals to integers. The real parser hands the part after its "e" to the integer
 * parser, which brings the sign and the saturation with it.
 */
#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

int parse_int_lenient(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > (1LL << 32))
            v = 1LL << 32; // keeps the accumulator bounded; the result saturates below
    }
    // The sign goes on before the limits are compared, so "-2147483648" comes through exactly
    // while "2147483648" becomes 2147483647.
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double parse_real_lenient(const QString& text)
{
    const bool negative = !text.isEmpty() && text[0] == u'-';
    double mantissa = 0;
    // Digits gather in one whole number and the scale remembers the point: "12.50" gives 1250 over
    // 100, so 12.5. A second point is skipped, so "1.2.3" reads as 1.23.
    double scale = 1;
    bool after_point = false;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'e' || c == u'E')
            break;
        if (c >= u'0' && c <= u'9') {
            mantissa = mantissa * 10 + (c.unicode() - u'0');
            if (after_point)
                scale *= 10;
        } else if (c == u'.' && !after_point) {
            after_point = true;
        }
    }
    double v = mantissa / scale;
    if (i < text.size()) {
        const int exponent = parse_int_lenient(text.mid(i + 1));
        v *= std::pow(10.0, std::clamp(exponent, -400, 400));
    }
    return negative ? -v : v;
}

int round_half_even(double v)
{
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}
