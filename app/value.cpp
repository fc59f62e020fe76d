/*
 * Reads a Value as the kind its receiver wants, converting between numbers and text; where no
 * conversion exists, as for an empty value or an object asked for as a number, the result is 0, an
 * empty text or null, not an error.
 */
#include "app/value.h"

#include "core/numbers.h"

int Value::to_int() const
{
    if (auto v = std::get_if<int>(&data_))
        return *v;
    if (auto v = std::get_if<QString>(&data_))
        return parse_int_lenient(*v);
    if (auto v = std::get_if<double>(&data_))
        return round_half_even(*v);
    return 0;
}

QString Value::to_text() const
{
    if (auto v = std::get_if<int>(&data_))
        return QString::number(*v);
    if (auto v = std::get_if<QString>(&data_))
        return *v;
    // QString::number keeps six significant digits of a double, so 1234567.0 becomes
    // "1.23457e+06".
    if (auto v = std::get_if<double>(&data_))
        return QString::number(*v);
    return {};
}

double Value::to_real() const
{
    if (auto v = std::get_if<int>(&data_))
        return *v;
    if (auto v = std::get_if<QString>(&data_))
        return parse_real_lenient(*v);
    if (auto v = std::get_if<double>(&data_))
        return *v;
    return 0;
}

QObject* Value::to_object() const
{
    if (auto v = std::get_if<QObject*>(&data_))
        return *v;
    return nullptr;
}
