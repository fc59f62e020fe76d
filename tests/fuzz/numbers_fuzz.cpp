// The lenient number readings behind every value of the settings file: no text
// may crash them or overflow on the way, and a number the program itself wrote
// reads back as that number.
//
// Input: the text (UTF-8 or Windows-1251).

#include "core/numbers.h"
#include "fuzz_support.h"
#include "platform/codepage.h"

#include <cmath>
#include <cstring>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = decode_title_bytes(fuzz_bytes(data, size));
    const int i = parse_int_lenient(text);
    FUZZ_CHECK(parse_int_lenient(QString::number(i)) == i);
    // Only the sign and the leading digits count.
    qsizetype end = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    FUZZ_CHECK(parse_int_lenient(text.left(end) + QStringLiteral("x7")) == i);

    const double r = parse_real_lenient(text);
    const int rounded = round_half_even(r);
    if (std::isfinite(r) && std::abs(r) < 1e9)
        FUZZ_CHECK(std::abs(rounded - r) <= 0.5);

    // The same through the raw bits of a double, halves and extremes included.
    if (size >= sizeof(double)) {
        double v = 0;
        std::memcpy(&v, data, sizeof v);
        const int n = round_half_even(v);
        if (std::isfinite(v) && v > std::numeric_limits<int>::min() && v < std::numeric_limits<int>::max())
            FUZZ_CHECK(std::abs(n - v) <= 0.5);
        if (std::isfinite(v) && std::abs(v) < 1e15) {
            const double back = parse_real_lenient(QString::number(v, 'f', 6));
            FUZZ_CHECK(std::abs(back - std::round(v * 1e6) / 1e6) <= 1e-6 * std::max(1.0, std::abs(v)));
        }
    }
    return 0;
}
