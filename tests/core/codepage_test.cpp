/*
 * Checks the Windows-1251 conversion in both directions, and the choice between UTF-8 and
 * Windows-1251 when the encoding of a title is not known.
 */
#include "platform/codepage.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

TEST(Codepage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // Starts false because the encoder has to set the flag itself; the refusal test below starts
    // it at true for the same reason.
    bool ok = false;
    EXPECT_EQ(encode_cp1251(decode_cp1251(all), &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Codepage, AgreesWithTheSystemConverter)
{
    QStringDecoder system("windows-1251");
    if (!system.isValid())
        GTEST_SKIP() << "no system converter for windows-1251";
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98)
            continue; // undefined in the code page
        const QByteArray one(1, static_cast<char>(b));
        EXPECT_EQ(decode_cp1251(one), system.decode(one)) << "byte " << b;
    }
}

TEST(Codepage, RefusesCharactersItLacks)
{
    bool ok = true;
    EXPECT_EQ(encode_cp1251(QStringLiteral("Ωmega"), &ok), QByteArray("?mega"));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cp1251_can_encode(QStringLiteral("Высота №1 «ёлка» €")));
    EXPECT_FALSE(cp1251_can_encode(QStringLiteral("日本")));
}

TEST(Codepage, TitlesAreUtf8WhenValidElseWindows1251)
{
    const QString title = QStringLiteral("Кино - Группа крови");
    EXPECT_EQ(decode_title_bytes(title.toUtf8()), title);
    EXPECT_EQ(decode_title_bytes(encode_cp1251(title)), title);
    EXPECT_EQ(decode_title_bytes("plain ascii"), QStringLiteral("plain ascii"));
    // A truncated UTF-8 sequence is not UTF-8.
    QByteArray cut = title.toUtf8();
    // Cutting one byte leaves the lead byte of the two-byte "и" alone, and then the whole title,
    // not just its tail, is read as Windows-1251.
    cut.chop(1);
    EXPECT_EQ(decode_title_bytes(cut), decode_cp1251(cut));
}
