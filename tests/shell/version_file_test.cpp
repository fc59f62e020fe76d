/*
 * Checks the functions behind the update check, the web links and the usage counter, with tables
 * of inputs and expected results where there are several cases. A version file's body is parsed
 * into four fields, and its version field is compared with the running program's. The other tests
 * cover which links are accepted, how a counter request is put together and how environment
 * variables set the service addresses. Those variables belong to the whole process, so the test
 * that sets them also unsets them.
 */
#include "shell/service_addresses.h"
#include "shell/version_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>

namespace {

// The body is raw bytes, since a file need not be UTF-8. Rejected cases leave the four fields at
// their defaults, which are then not compared.
struct ParseCase {
    const char* name;
    QByteArray body;
    bool parsed;
    const char* size = "";
    const char* version = "";
    const char* link = "";
    const char* notes = "";
};

// Test names carry the case's name rather than its bytes.
[[maybe_unused]] void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseVersionFile : public ::testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(ParseVersionFile, CutsFourFieldsAtTheFirstThreeSeparators)
{
    const ParseCase& c = GetParam();
    const auto file = parse_version_file(c.body);
    ASSERT_EQ(file.has_value(), c.parsed);
    // Fewer than three separators give no file, so there are no fields to read. ">>>" has three
    // and goes on from here with four empty fields.
    if (!file)
        return;
    EXPECT_EQ(file->size, QString::fromUtf8(c.size));
    EXPECT_EQ(file->version, QString::fromUtf8(c.version));
    EXPECT_EQ(file->link, QString::fromUtf8(c.link));
    EXPECT_EQ(file->notes, QString::fromUtf8(c.notes));
}

// The lambda makes each case's name part of its test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParseVersionFile,
    ::testing::Values(
        ParseCase{"Plain", "1500>3.0.2>http://127.0.0.1/x>Fixes", true, "1500", "3.0.2", "http://127.0.0.1/x", "Fixes"},
        // What is new keeps its own separators and line breaks.
        ParseCase{"NotesWithSeparators", "1>2>3>a > b\r\nc>", true, "1", "2", "3", "a > b\r\nc>"},
        // Fields stand as they are between the separators; only the comparison trims.
        ParseCase{"LineBreaksStayInTheirFields", "1500\r\n>3.0.2\r\n>link>n", true, "1500\r\n", "3.0.2\r\n", "link",
                  "n"},
        ParseCase{"EmptyFields", ">>>", true},
        ParseCase{"Windows1251Notes", cp1251("1>2>3>Исправлены ошибки"), true, "1", "2", "3", "Исправлены ошибки"},
        ParseCase{"TwoSeparators", "1500>3.0.2>http://127.0.0.1/x", false},
        ParseCase{"OneSeparator", "1500>3.0.2", false},
        ParseCase{"Empty", "", false},
        ParseCase{"HtmlWithoutSeparators", "<html<body", false}),
    [](const auto& p) { return std::string(p.param.name); });

// White space is trimmed at both ends before the comparison: "3.0.1b\r\n" becomes "3.0.1b" and
// counts as the same version.
TEST(VersionFile, AnyOtherVersionCountsButWhiteSpaceDoesNot)
{
    const struct {
        const char* version;
        bool other;
    } cases[] = {
        {"3.0.2", true},
        {"3.0.0", true}, // older is reported too
        {"3.0.1", true},
        {"3.0.1B", true}, // case-sensitive
        {"", true},
        {"3.0.1b", false},
        {"3.0.1b\r\n", false}, // a file saved with a line break after the version
        {" 3.0.1b\t", false},
    };
    for (const auto& c : cases) {
        VersionFile file;
        file.version = QString::fromUtf8(c.version);
        EXPECT_EQ(names_other_version(file, QStringLiteral("3.0.1b")), c.other) << c.version;
    }
}

TEST(VersionFile, TheProgramCarriesTheVersionItAnnounces)
{
    VersionFile file;
    file.version = program_version();
    EXPECT_EQ(program_version(), QStringLiteral("3.0.1b"));
    EXPECT_FALSE(names_other_version(file, program_version()));
}

// A refused link comes back as an invalid QUrl. An accepted one is trimmed and its scheme
// lower-cased, while the path keeps its case.
TEST(WebLink, OnlyHttpAndHttpsReachTheBrowser)
{
    const struct {
        const char* text;
        const char* opened; // nullptr: not a link the browser is given
    } cases[] = {
        {"http://127.0.0.1/x", "http://127.0.0.1/x"},
        {"https://127.0.0.1/ondari.zip", "https://127.0.0.1/ondari.zip"},
        {"HTTP://127.0.0.1/X", "http://127.0.0.1/X"},
        {" http://127.0.0.1/x\r\n", "http://127.0.0.1/x"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://127.0.0.1/ondari.zip", nullptr},
        {"smb://127.0.0.1/share", nullptr},
        {"127.0.0.1/x", nullptr},
        {"http://", nullptr},
        {"http://127.0.0.1/a b", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QUrl url = web_link(QString::fromUtf8(c.text));
        if (c.opened)
            EXPECT_EQ(url.toString(), QString::fromUtf8(c.opened)) << c.text;
        else
            EXPECT_FALSE(url.isValid()) << c.text;
    }
}

TEST(CounterRequest, SemicolonPairsInTheirOrderWithTheRandomNumberLast)
{
    const QString expected = QStringLiteral(
        "http://127.0.0.1:8000/c/counter?id=4242;t=56;js=13;r=;j=true;s=1280*1024;d=32;rand=1234567890");
    EXPECT_EQ(counter_request_address(QStringLiteral("http://127.0.0.1:8000/c"), QStringLiteral("4242"), 1234567890),
              expected);
    // The base address may end with a slash or not; the result has just one before "counter".
    EXPECT_EQ(counter_request_address(QStringLiteral("http://127.0.0.1:8000/c/"), QStringLiteral("4242"), 1234567890),
              expected);
}

TEST(CounterRequest, RandomNumbersHaveTenDigitsAndChange)
{
    std::set<qint64> seen;
    for (int i = 0; i < 1000; ++i) {
        const qint64 n = draw_counter_rand();
        // The upper bound does not fit 32 bits, hence qint64.
        ASSERT_GE(n, 1111111111);
        ASSERT_LE(n, 9999999999);
        seen.insert(n);
    }
    // With almost nine billion values to draw from, a repeat within 1000 draws is rare; the limit
    // still allows nine.
    EXPECT_GT(seen.size(), 990u);
}

TEST(ServiceAddresses, TheEnvironmentOverridesTheBuildAndEmptyTurnsAServiceOff)
{
    const struct {
        const char* variable;
        QString (*read)();
    } services[] = {
        {"ONDARI_UPDATE_URL", &update_server_address},
        {"ONDARI_COUNTER_URL", &counter_address},
        {"ONDARI_COUNTER_ID", &counter_id},
        {"ONDARI_SITE_URL", &site_address},
    };
    for (const auto& s : services) {
        qputenv(s.variable, "http://127.0.0.1:9/elsewhere/");
        EXPECT_EQ(s.read(), QStringLiteral("http://127.0.0.1:9/elsewhere/")) << s.variable;
        // Set but empty is not the same as unset: it reads as an empty address. The readers look
        // at the environment on each call, so the change shows at once.
        qputenv(s.variable, "");
        EXPECT_EQ(s.read(), QString()) << s.variable;
        qunsetenv(s.variable);
    }
}
