#include "app/value.h"
#include "platform/curl_http_transport.h"
#include "platform/notification_sound.h"
#include "shell/about_window.h"
#include "shell/usage_counter.h"
#include "shell_server.h"
#include "ui/image_button.h"
#include "ui/skin.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The server's palette: index i is (2i, 255 - 2i, 100).
QRgb palette_colour(int index)
{
    return qRgb(2 * index, 255 - 2 * index, 100);
}

class UsageCounterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.running()); }

    // Points the counter at one of the server's pictures.
    void use_picture(const char* kind)
    {
        qputenv("ONDARI_COUNTER_URL", server_.url(QStringLiteral("gif/%1/").arg(QString::fromUtf8(kind))).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("ONDARI_COUNTER_URL");
        qunsetenv("ONDARI_COUNTER_ID");
    }

    // Requests once and waits for the end; false if it never ended.
    bool request_and_wait(UsageCounter& counter)
    {
        QSignalSpy ended(&counter, &UsageCounter::request_ended);
        counter.request_counter();
        return ended.wait(10000);
    }

    ShellServer server_;
    ScopedEnv id_{"ONDARI_COUNTER_ID", QStringLiteral("4242")};
};

} // namespace

TEST_F(UsageCounterTest, EachRequestCarriesTheFixedPairsAndANewRandomNumber)
{
    use_picture("still");
    UsageCounter counter(create_http_transport());
    QSignalSpy images(&counter, &UsageCounter::counter_image);
    ASSERT_TRUE(request_and_wait(counter));
    ASSERT_TRUE(request_and_wait(counter));

    const QRegularExpression query(QStringLiteral(
        "^/gif/still/counter\\?id=4242;t=56;js=13;r=;j=true;s=1280\\*1024;d=32;rand=([1-9][0-9]{9})$"));
    const QStringList requests = server_.requests();
    ASSERT_EQ(requests.size(), 2);
    QStringList rands;
    for (const QString& request : requests) {
        const auto match = query.match(request);
        ASSERT_TRUE(match.hasMatch()) << request.toStdString();
        rands.append(match.captured(1));
    }
    EXPECT_NE(rands[0], rands[1]);

    // A still picture is handed over once per answer.
    ASSERT_EQ(images.count(), 2);
    const QImage image = images.last().at(0).value<QImage>();
    EXPECT_EQ(image.size(), QSize(88, 31));
    EXPECT_EQ(image.pixel(40, 15), palette_colour(5));
}

TEST_F(UsageCounterTest, AClickWhileARequestRunsIsIgnored)
{
    use_picture("slow");
    UsageCounter counter(create_http_transport());
    QSignalSpy ended(&counter, &UsageCounter::request_ended);
    counter.request_counter();
    counter.request_counter();
    counter.request_counter();
    ASSERT_TRUE(ended.wait(10000));
    QTest::qWait(300);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(server_.requests().size(), 1);
}

TEST_F(UsageCounterTest, OffUnlessBothTheServiceAndTheAccountAreConfigured)
{
    UsageCounter counter(create_http_transport());
    use_picture("still");
    qputenv("ONDARI_COUNTER_ID", "");
    counter.request_counter();
    EXPECT_FALSE(counter.busy());
    qputenv("ONDARI_COUNTER_URL", "");
    qputenv("ONDARI_COUNTER_ID", "4242");
    counter.request_counter();
    EXPECT_FALSE(counter.busy());
    QTest::qWait(200);
    EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(UsageCounterTest, AnAnimatedPictureShowsItsFramesInTurn)
{
    use_picture("animated");
    UsageCounter counter(create_http_transport());
    QSignalSpy images(&counter, &UsageCounter::counter_image);
    ASSERT_TRUE(request_and_wait(counter));
    EXPECT_EQ(counter.frame_count(), 3);
    // 50 ms a frame: the fifth frame is the second loop's second.
    QTRY_VERIFY_WITH_TIMEOUT(images.count() >= 5, 3000);
    const int colours[] = {10, 60, 110, 10, 60};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(images.at(i).at(0).value<QImage>().pixel(1, 1), palette_colour(colours[i])) << i;
}

TEST_F(UsageCounterTest, AHostileOrBrokenAnswerShowsNothingAndKeepsThePicture)
{
    UsageCounter counter(create_http_transport());
    AboutWindow about;
    QObject::connect(&counter, &UsageCounter::counter_image, &about, &AboutWindow::set_counter_image);
    use_picture("still");
    ASSERT_TRUE(request_and_wait(counter));
    ASSERT_EQ(about.counter_image().pixel(1, 1), palette_colour(5));

    const char* kinds[] = {
        "malformed", // a GIF header, then noise
        "text",      // not a picture at all
        "bigscreen", // a few bytes that declare 65535 × 65535
        "bigframe",  // a frame of 30000 × 30000 on a small screen
        "manyframes", // 199 frames of 1000 × 1000: each within the caps, not all together
        "huge",      // 100 MB: cut at the size cap
        "notfound",  // a picture on an error status
    };
    for (const char* kind : kinds) {
        use_picture(kind);
        QSignalSpy images(&counter, &UsageCounter::counter_image);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(request_and_wait(counter)) << kind;
        EXPECT_LT(clock.elapsed(), 5000) << kind;
        EXPECT_EQ(images.count(), 0) << kind;
        EXPECT_EQ(about.counter_image().pixel(1, 1), palette_colour(5)) << kind;
    }
}

TEST(AboutWindow, ShowsTheTextHidesByItsCloseButtonAndReportsClicksOnThePicture)
{
    AboutWindow about;
    EXPECT_EQ(about.size(), QSize(380, 170));
    EXPECT_EQ(about.title_caption()->text(), QStringLiteral("Ondari 3"));
    EXPECT_TRUE(about.text_box()->toPlainText().startsWith(QStringLiteral("Ondari 3.0.1b\n")));
    EXPECT_EQ(about.text_box()->document()->blockCount(), 8);
    EXPECT_EQ(about.heading()->text(), QStringLiteral("Статистика использования программы пользователями:"));
    EXPECT_EQ(about.picture_box()->toolTip(), QStringLiteral("Клик - обновить статистику"));

    about.show_about(Value(QStringLiteral("0"))); // only the integer 0 hides
    EXPECT_TRUE(about.isVisible());
    QSignalSpy clicked(&about, &AboutWindow::counter_clicked);
    QTest::mouseClick(about.picture_box(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(about.close_button(), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    about.show_about(1);
    about.show_about(0);
    EXPECT_FALSE(about.isVisible());
}

// A build without a counter has nothing to click there: no picture, no heading, no
// hand, no hint, and no empty frame on the face.
TEST(AboutWindow, WithoutACounterNothingInvitesAClick)
{
    AboutWindow about;
    const QImage framed = about.face().toImage();
    const QRect well(273, 123, 92, 35);
    const QRgb ground = framed.pixel(300, 115);
    const auto plain = [&](const QImage& face) {
        for (int y = well.top(); y <= well.bottom(); ++y)
            for (int x = well.left(); x <= well.right(); ++x)
                if (face.pixel(x, y) != ground)
                    return false;
        return true;
    };
    ASSERT_FALSE(plain(framed));

    about.show_counter(false);
    about.show_about(1);
    EXPECT_FALSE(about.picture_box()->isVisible());
    EXPECT_FALSE(about.heading()->isVisible());
    EXPECT_TRUE(plain(about.face().toImage()));
    EXPECT_EQ(about.face().size(), framed.size());
    // Nothing else on the face moved or changed.
    EXPECT_EQ(about.face().toImage().copy(0, 0, 380, 120), framed.copy(0, 0, 380, 120));
    // Under the pointer, where the picture was, the window itself: no hand, no hint.
    QWidget* there = about.childAt(well.center());
    EXPECT_TRUE(there == nullptr || there->toolTip().isEmpty()) << there->metaObject()->className();
    EXPECT_EQ(about.cursor().shape(), Qt::ArrowCursor);

    about.show_counter(true);
    EXPECT_TRUE(about.picture_box()->isVisible());
    EXPECT_EQ(about.face().toImage(), framed);
}

TEST(NotificationSound, PlaysTheBuiltInWaveOnceAtATime)
{
    NotificationSound sound;
    EXPECT_FALSE(sound.play(QByteArrayLiteral("RIFF but no wave")));
    ASSERT_TRUE(sound.play(skin::data_resource(QStringLiteral("WAVE0"))));
    EXPECT_TRUE(sound.playing());
    EXPECT_FALSE(sound.play(skin::data_resource(QStringLiteral("WAVE0"))));
    // About 0.85 s of sound at the device's pace.
    QTRY_VERIFY_WITH_TIMEOUT(!sound.playing(), 5000);
    EXPECT_TRUE(sound.play(skin::data_resource(QStringLiteral("WAVE0"))));
}
