#pragma once

#include <QByteArray>
#include <QDebug>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

// A broken promise of a parser is a finding like a crash: libFuzzer keeps the input
// that aborts.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

inline QByteArray fuzz_bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The next NUL-separated field of a fuzzer's input, taken off its front.
inline QByteArray take_field(QByteArray& rest)
{
    const qsizetype nul = rest.indexOf('\0');
    if (nul < 0)
        return std::exchange(rest, QByteArray());
    QByteArray field = rest.first(nul);
    rest.remove(0, nul + 1);
    return field;
}
