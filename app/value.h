#pragma once

#include <QString>
#include <variant>

class QObject;

// A value carried by a notification or held in a shared slot. The kind matters to
// some receivers: a window's show command treats the integer 0 differently from any
// other value, the text "0" included.
class Value {
public:
    Value() = default;
    Value(int v) : data_(v) {}
    Value(const QString& v) : data_(v) {}
    Value(const char* v) : data_(QString::fromUtf8(v)) {}
    Value(double v) : data_(v) {}
    Value(QObject* v) : data_(v) {}

    bool is_empty() const { return std::holds_alternative<std::monostate>(data_); }
    bool is_integer() const { return std::holds_alternative<int>(data_); }
    bool is_text() const { return std::holds_alternative<QString>(data_); }
    bool is_real() const { return std::holds_alternative<double>(data_); }
    bool is_object() const { return std::holds_alternative<QObject*>(data_); }

    // Texts read as integers are parsed leniently; reals round half to even.
    int to_int() const;
    QString to_text() const;
    double to_real() const;
    QObject* to_object() const;

    bool is_integer_zero() const { return is_integer() && std::get<int>(data_) == 0; }
    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, int, QString, double, QObject*> data_;
};
