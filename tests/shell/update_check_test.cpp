/*
 * Checks the update check against a loopback server and the update dialog by itself. For the
 * check, a test puts a version file in place, sets the server address in the environment, calls
 * check_now and waits for check_ended or update_found. The file has the form
 * size>version>link>notes, and the dialog tests hand the same four fields straight to show_update.
 * The dialog's link opener is replaced where a click would open something.
 */
#include "shell/update_check.h"
#include "shell/update_dialog.h"
#include "shell/version_file.h"
#include "shell_server.h"
#include "ui/image_button.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// One answer of the server and whether it should be announced. A null body means that no file is
// put in place, so the server's own answer for that address is tested.
struct FetchCase {
    const char* name;
    const char* base; // the update server's address below the loopback server
    QByteArray body;  // the version file put there; none for the other answers
    bool found;
};

// Test names carry the case's name rather than its bytes.
[[maybe_unused]] void PrintTo(const FetchCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateCheckFetch : public ::testing::TestWithParam<FetchCase> {};

} // namespace

TEST_P(UpdateCheckFetch, AnnouncesOnlyAWholeVersionFileNamingAnotherVersion)
{
    const FetchCase& c = GetParam();
    ShellServer server;
    ASSERT_TRUE(server.running());
    const QString base = QString::fromUtf8(c.base);
    // put already writes below files/, so that prefix is taken off: files/newer/ becomes
    // newer/ver_ondari_3.txt.
    if (!c.body.isNull())
        server.put(base.mid(QStringLiteral("files/").size()) + QStringLiteral("ver_ondari_3.txt"), c.body);
    ScopedEnv env("ONDARI_UPDATE_URL", server.url(base));

    UpdateCheck check;
    QSignalSpy found(&check, &UpdateCheck::update_found);
    QSignalSpy ended(&check, &UpdateCheck::check_ended);
    QElapsedTimer clock;
    clock.start();
    check.check_now();
    // The check has to count as busy as soon as check_now returns, before the event loop has run.
    EXPECT_TRUE(check.busy());
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(check.busy());
    // Comparing the whole list also rules out a second request or a retry.
    EXPECT_EQ(server.requests(), QStringList{QLatin1Char('/') + base + QStringLiteral("ver_ondari_3.txt")});
    // Read once check_ended has arrived, so update_found has to be sent by then.
    EXPECT_EQ(found.count(), c.found ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateCheckFetch,
    ::testing::Values(FetchCase{"Newer", "files/newer/", "1500>3.0.2>http://127.0.0.1/x>Fixes", true},
                      FetchCase{"Older", "files/older/", "900>3.0.0>http://127.0.0.1/x>Old", true},
                      FetchCase{"Own", "files/own/", "1500>3.0.1b>http://127.0.0.1/x>Fixes", false},
                      FetchCase{"OwnSavedWithLineBreaks", "files/own_crlf/", "1500\r\n>3.0.1b\r\n>http://127.0.0.1/x>Fixes\r\n",
                                false},
                      FetchCase{"TwoSeparators", "files/short/", "1500>3.0.2>http://127.0.0.1/x", false},
                      // The 404 page would parse as a notice of 3.0.2.
                      FetchCase{"ErrorPage", "files/missing/", QByteArray(), false},
                      // Starts like a notice of 3.0.2, then never ends: cut at the cap.
                      FetchCase{"EndlessBody", "endless/", QByteArray(), false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(UpdateCheck, KeepsTheFieldsOfTheFileThatNamedAnotherVersion)
{
    ShellServer server;
    ASSERT_TRUE(server.running());
    // The first three separators split the file and a fourth belongs to the notes, which therefore
    // read Fixes>and more.
    server.put(QStringLiteral("v/ver_ondari_3.txt"), "1500>3.0.2>http://127.0.0.1/x>Fixes>and more");
    // This address lacks the closing slash, so the check has to add one before the file name.
    ScopedEnv env("ONDARI_UPDATE_URL", server.url(QStringLiteral("files/v")));
    UpdateCheck check;
    QSignalSpy found(&check, &UpdateCheck::update_found);
    check.check_now();
    ASSERT_TRUE(found.wait(10000));
    EXPECT_EQ(check.update_size(), QStringLiteral("1500"));
    EXPECT_EQ(check.update_version(), QStringLiteral("3.0.2"));
    EXPECT_EQ(check.update_link(), QStringLiteral("http://127.0.0.1/x"));
    EXPECT_EQ(check.update_notes(), QStringLiteral("Fixes>and more"));
}

TEST(UpdateCheck, AServerThatNeverAnswersEndsAtTheTimeoutAndOneCheckRunsAtATime)
{
    ShellServer server;
    ASSERT_TRUE(server.running());
    ScopedEnv env("ONDARI_UPDATE_URL", server.url(QStringLiteral("silent/")));
    UpdateCheck check;
    // Far below the 5000 allowed further down, so a check that ignored this setting would be
    // noticed.
    check.set_timeout_ms(800);
    QSignalSpy found(&check, &UpdateCheck::update_found);
    QSignalSpy ended(&check, &UpdateCheck::check_ended);
    QElapsedTimer clock;
    clock.start();
    check.check_now();
    // Made while the first check is still running; it has to be ignored, neither queued nor
    // started beside it.
    check.check_now();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_LT(clock.elapsed(), 5000);
    // Leaves time for an end signal from the second call, which would otherwise come after the
    // count.
    QTest::qWait(200);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(found.count(), 0);
    EXPECT_EQ(server.requests().size(), 1);
}

// With no server the check does not even start, and check_ended does not come. A caller that waits
// for that signal must look at busy() first.
TEST(UpdateCheck, NoServerConfiguredMeansNoRequest)
{
    ScopedEnv env("ONDARI_UPDATE_URL", QString());
    UpdateCheck check;
    QSignalSpy ended(&check, &UpdateCheck::check_ended);
    check.check_now();
    EXPECT_FALSE(check.busy());
    EXPECT_FALSE(ended.wait(200));
}

namespace {

// Takes the fields in the order they have in the file: size, version, link, notes.
VersionFile version_file(const char* size, const char* version, const char* link, const char* notes)
{
    return VersionFile{QString::fromUtf8(size), QString::fromUtf8(version), QString::fromUtf8(link),
                       QString::fromUtf8(notes)};
}

} // namespace

TEST(UpdateDialog, ShowUpdateFillsTheCaptionsAndTheTextAndShows)
{
    UpdateDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(380, 170));
    EXPECT_EQ(dialog.version_caption()->text(), QStringLiteral("Версия:"));
    // Building the dialog does not show it; show_update does both the filling and the showing.
    EXPECT_FALSE(dialog.isVisible());

    dialog.show_update(version_file("1500", "3.0.2", "http://127.0.0.1/x", "Fixes"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.version_caption()->text(), QStringLiteral("Версия: Ondari 3.0.2"));
    EXPECT_EQ(dialog.size_caption()->text(), QStringLiteral("Размер: 1500 Кб"));
    // The captions grow with their text rather than clipping it.
    EXPECT_GE(dialog.version_caption()->width(), dialog.version_caption()->sizeHint().width());
    EXPECT_GE(dialog.size_caption()->width(), dialog.size_caption()->sizeHint().width());
    // The notes come first, then the link on a line of its own.
    EXPECT_EQ(dialog.text_box()->toPlainText(), QStringLiteral("Fixes\nСсылка для скачивания:\"http://127.0.0.1/x\""));

    // Showing again replaces everything; remote markup stays text.
    dialog.show_update(version_file("20", "4.0", "http://127.0.0.1/y", "<b>Новое</b>\r\nВторая строка"));
    EXPECT_EQ(dialog.version_caption()->text(), QStringLiteral("Версия: Ondari 4.0"));
    EXPECT_EQ(dialog.text_box()->toPlainText(),
              QStringLiteral("<b>Новое</b>\nВторая строка\nСсылка для скачивания:\"http://127.0.0.1/y\""));
}

TEST(UpdateDialog, TheDownloadButtonOpensOnlyWebLinks)
{
    const struct {
        const char* link;
        bool opened;
    } cases[] = {
        {"http://127.0.0.1/ondari.zip", true},
        {"https://127.0.0.1/ondari.zip", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://127.0.0.1/ondari.zip", false},
        {"", false},
    };
    // One dialog serves all cases, so the button must be enabled or disabled afresh by each
    // show_update; the refused links follow two accepted ones.
    UpdateDialog dialog;
    QList<QUrl> opened;
    // Stands in for the real opener: the address is recorded and no browser starts.
    dialog.open_link = [&opened](const QUrl& url) { opened.append(url); };
    for (const auto& c : cases) {
        opened.clear();
        dialog.show_update(version_file("1", "9", c.link, "n"));
        EXPECT_EQ(dialog.download_button()->isEnabled(), c.opened) << c.link;
        // Also clicked when disabled, where the click must have no effect.
        QTest::mouseClick(dialog.download_button(), Qt::LeftButton);
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0) << c.link;
        // The expectation above does not end the test when it fails, and first() must not be
        // called on an empty list.
        if (c.opened && !opened.isEmpty()) {
            EXPECT_EQ(opened.first().toString(), QString::fromUtf8(c.link));
        }
        // Shown as text either way, and the dialog stays open.
        EXPECT_TRUE(dialog.text_box()->toPlainText().endsWith(QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.link))));
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(UpdateDialog, BothCloseButtonsHideIt)
{
    UpdateDialog dialog;
    for (ImageButton* button : {dialog.close_button(), dialog.corner_close_button()}) {
        // Shown again for each button, since the one before has hidden the dialog and the second
        // would otherwise have nothing to close.
        dialog.show_update(version_file("1", "9", "http://127.0.0.1/x", "n"));
        ASSERT_TRUE(dialog.isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
}
