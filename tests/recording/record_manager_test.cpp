/*
 * Drives the recording window through a real Recorder whose connection is replaced by a scripted
 * one. A test delivers connection events by hand; the recorder turns them into reports, and the
 * window turns those into fields and rows, all within the same call, so results can be checked
 * straight after each step. What is shown also depends on the shared values, which have to be set
 * before the call that reads them. The last test builds the main window instead, to check the
 * wiring between the windows and the recorder.
 */
#include "app/main_window.h"
#include "app/shared_values.h"
#include "catalogue/station_list_window.h"
#include "playback/control_window.h"
#include "recording/record_manager_window.h"
#include "recording/recorder.h"
#include "shell/tray_icon.h"
#include "support/ui_test_run.h"
#include "test_support.h"
#include "ui/image_button.h"
#include "ui/popup_menu.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A connection that never connects: the test plays its part.
struct ScriptedSource : RecordingSource {
    std::function<void(const RecordingEvent&)> deliver;
    bool stopped = false;
    void start() override {}
    void stop() override { stopped = true; }
    void cut_at_next_frame(const std::optional<QString>&) override {}
    // A stop counts as finished at once, because no test here delivers an ended event.
    bool finished() const override { return stopped; }
};

struct ManagerFixture : ::testing::Test {
    // Order matters: members are destroyed from the last to the first, so the window goes before
    // the recorder it points to. source is owned by the recorder and is replaced by each new
    // connection, so use it only after a start() that made one.
    TempDataFolder data;
    ScriptedSource* source = nullptr;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<RecordManagerWindow> manager;

    void SetUp() override
    {
        recorder = std::make_unique<Recorder>(
            [this](const RecordingRequest&, QObject*, std::function<void(const RecordingEvent&)> deliver) {
                auto made = std::make_unique<ScriptedSource>();
                // Keeping the recorder's callback lets a test speak as the connection; the raw
                // pointer is taken before ownership passes to the recorder.
                made->deliver = std::move(deliver);
                source = made.get();
                return made;
            },
            [](const QString&) {});
        manager = std::make_unique<RecordManagerWindow>(recorder.get());
        QObject::connect(recorder.get(), &Recorder::recorder_report, manager.get(), &RecordManagerWindow::recorder_report);
        shared().link_station = QStringLiteral("Radio X");
        shared().link_rec = QStringLiteral("http://127.0.0.1:9/x");
        shared().folder_rec = data.path() + QStringLiteral("rec");
    }
    void start()
    {
        // The shared value is set before the recorder is told, as the caller's part of starting;
        // stop() does the same with 0.
        shared().rec_aktiv = 1;
        recorder->set_recording(1);
    }
    void file(const char* name) { source->deliver({RecordingEvent::Kind::file_started, data.path() + QString::fromUtf8(name), {}, 0}); }
    // total is the size of the file so far, not an increment: 5 * 1024 followed by 6 * 1024 means
    // 6 Кб.
    void bytes(std::int64_t total) { source->deliver({RecordingEvent::Kind::bytes, {}, {}, total}); }
    // Fires the track timer's signal by name, so a second passes without waiting. QTimer::timeout
    // is a private signal and can't be emitted directly from here.
    void second() { QMetaObject::invokeMethod(&recorder->track_timer(), "timeout"); }
    void stop()
    {
        shared().rec_aktiv = 0;
        recorder->set_recording(0);
    }
};

} // namespace

TEST_F(ManagerFixture, RowsLagOneReportAndTakeTheFinishedFilesLastValues)
{
    shared().trec_name.clear();
    start();
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->station_field()->text(), QStringLiteral("Radio X"));
    EXPECT_EQ(manager->track_field()->text(), QString::fromUtf8("Не поддерживается станцией"));
    EXPECT_EQ(manager->folder_field()->text(), shared().folder_rec);
    file("Radio X-A.mp3");
    // The new row shows the time field as it stood: "Время" before any second.
    EXPECT_EQ(manager->rows(), QStringList{QString::fromUtf8("1|Radio X-A.mp3|Время|0 Кб")});
    second();
    bytes(5 * 1024);
    second();
    bytes(6 * 1024);
    // Each report first writes the row from the fields as they stand and only then changes its own
    // field. The second tick therefore wrote 5 Кб, the 6 Кб report wrote 0:0:2, and 6 itself is so
    // far only in the size field.
    EXPECT_EQ(manager->rows(), QStringList{QString::fromUtf8("1|Radio X-A.mp3|0:0:2|5 Кб")});
    file("Radio X-B.mp3");
    bytes(1024);
    // Before a new file and before the end, the recorder reports a size of zero. That extra report
    // brings the waiting last size into the row: 6 Кб for the first file, 1 Кб for the second.
    stop();
    EXPECT_FALSE(manager->isVisible());
    EXPECT_EQ(manager->rows(), (QStringList{QString::fromUtf8("1|Radio X-A.mp3|0:0:2|6 Кб"),
                                            QString::fromUtf8("2|Radio X-B.mp3|0:0:2|1 Кб")}));
    // The next recording starts a new list, numbered from 1.
    start();
    file("Radio X-C.mp3");
    EXPECT_EQ(manager->rows().size(), 1);
    EXPECT_TRUE(manager->rows().front().startsWith(QStringLiteral("1|Radio X-C.mp3|")));
}

TEST_F(ManagerFixture, PastAHundredFilesTheNumbersGoOnAndEachRowKeepsItsFile)
{
    start();
    for (int i = 1; i <= 103; ++i) {
        file(QStringLiteral("f%1.mp3").arg(i).toUtf8().constData());
        // A different size for each file, so a row that took another file's values would show it.
        bytes(i * 1024);
    }
    // One more file is needed to push the size of file 103 from the field into its row.
    file("last.mp3");
    const QStringList rows = manager->rows();
    ASSERT_EQ(rows.size(), 104);
    EXPECT_EQ(rows[100], QString::fromUtf8("101|f101.mp3|Время|101 Кб"));
    EXPECT_EQ(rows[102], QString::fromUtf8("103|f103.mp3|Время|103 Кб"));
    EXPECT_TRUE(rows[103].startsWith(QStringLiteral("104|last.mp3|")));
    // The current row is an index from 0, so 103 is the row numbered 104.
    EXPECT_EQ(manager->current_row(), 103);
}

TEST_F(ManagerFixture, AFailureShowsInTheFileFieldUntilAudioFlowsAgain)
{
    start();
    file("Radio X-A.mp3");
    bytes(2048);
    const QString failure = QString::fromUtf8("Ошибка записи: нет места на диске, повтор через 0.5 с");
    source->deliver({RecordingEvent::Kind::failed, {}, failure, 0});
    // A tick must not wipe the failure from the field. The row still says "Время" afterwards,
    // because the new time is one report behind there as well.
    second();
    EXPECT_EQ(manager->file_field()->text(), failure);
    // The row keeps its file's name under the failure, and the whole failure text
    // can be read in the field's hint.
    EXPECT_EQ(manager->rows(), QStringList{QString::fromUtf8("1|Radio X-A.mp3|Время|2 Кб")});
    EXPECT_EQ(manager->file_field()->toolTip(), failure);
    bytes(2048 + 4096);
    EXPECT_EQ(manager->file_field()->text(), QStringLiteral("Radio X-A.mp3"));
    EXPECT_EQ(manager->file_field()->toolTip(), QStringLiteral("Radio X-A.mp3"));
    // No station played yet: said at once, nothing connects.
    stop();
    // source still refers to the earlier connection from here on, so no event may be delivered
    // after this start.
    shared().link_rec.clear();
    start();
    EXPECT_TRUE(manager->file_field()->text().startsWith(QString::fromUtf8("Нет станции для записи")));
}

TEST_F(ManagerFixture, ARenamedFileAndMissingAudioShowInItsRow)
{
    shared().folder_rec = data.path() + QStringLiteral("a folder whose name is far too long to be seen whole in its field");
    start();
    EXPECT_EQ(manager->folder_field()->toolTip(), shared().folder_rec);
    file("Radio X-A.mp3");
    bytes(1024);
    source->deliver({RecordingEvent::Kind::file_renamed, data.path() + QStringLiteral("Radio X-B.mp3"), {}, 0});
    EXPECT_EQ(manager->file_field()->text(), QStringLiteral("Radio X-B.mp3"));
    source->deliver({RecordingEvent::Kind::audio_missing, {}, {}, 0});
    // The mark reaches the row with this report, which still writes the earlier 1 Кб; the 2 Кб
    // follows when the next file starts.
    bytes(2048);
    const QString marked = QString::fromUtf8("Radio X-B.mp3 (есть пропуск)");
    EXPECT_EQ(manager->rows(), QStringList{QStringLiteral("1|%1|Время|1 Кб").arg(marked)});
    // The next file starts without the mark; the marked row keeps it.
    file("Radio X-C.mp3");
    EXPECT_EQ(manager->rows(), (QStringList{QStringLiteral("1|%1|Время|2 Кб").arg(marked),
                                            QStringLiteral("2|Radio X-C.mp3|Время|0 Кб")}));
}

TEST_F(ManagerFixture, FollowsTheListOnlyWhileRecordingAndNotFromTheTray)
{
    const struct {
        int rec_aktiv;
        bool in_tray;
        Value flag;
        bool visible_before;
        bool visible_after;
    } cases[] = {
        {1, false, Value(1), false, true},  {1, false, Value(0), true, false},
        {1, false, Value(QStringLiteral("0")), false, true}, // the text "0" is not the integer 0
        {0, false, Value(1), false, false}, {1, true, Value(1), false, false},
    };
    for (const auto& c : cases) {
        // The button is pressed only when the window's state differs from the row's. The one tray
        // row stands last, so no row has to bring the window back out.
        if (c.in_tray != (manager->in_tray() == 1))
            manager->tray_button()->click();
        // Set after the click, since going to the tray changes the visibility too.
        manager->setVisible(c.visible_before);
        shared().rec_aktiv = c.rec_aktiv;
        manager->follow_list_window(c.flag);
        EXPECT_EQ(manager->isVisible(), c.visible_after) << c.rec_aktiv << c.in_tray;
    }
}

TEST_F(ManagerFixture, TrayTipBalloonAndRestore)
{
    // The tip is cut to 63 characters, here in the middle of a word, which the ending checked next
    // confirms.
    EXPECT_EQ(manager->tray_icon()->tip(), QString::fromUtf8(RecordManagerWindow::k_tray_tip).left(63));
    EXPECT_TRUE(manager->tray_icon()->tip().endsWith(QString::fromUtf8("Кл")));
    EXPECT_EQ(manager->tray_menu()->item_count(), 1);
    EXPECT_EQ(manager->tray_menu()->item_action(0)->text(), QString::fromUtf8("Развернуть"));
    start();
    file("Radio X-A.mp3");
    // Changed after the recording began: the balloon text is put together from the shared values
    // when it is asked for.
    shared().trec_name = QStringLiteral("Now - Playing");
    EXPECT_EQ(manager->balloon_text(), QString::fromUtf8("Станция: Radio X\r\nФайл: Radio X-A.mp3\r\nТрек: Now - Playing"));
    manager->tray_button()->click();
    EXPECT_FALSE(manager->isVisible());
    EXPECT_EQ(manager->in_tray(), 1);
    manager->tray_menu()->choose(0);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->in_tray(), 1); // a restore does not follow the list again
}

// Without a tray the tray button must not hide the only stop button where nothing
// brings it back: the window is minimised to a task-bar entry of its own.
TEST_F(ManagerFixture, WithoutATrayTheTrayButtonMinimisesAndTheStopButtonStaysInReach)
{
    TrayForTest tray(false);
    start();
    ASSERT_TRUE(manager->isVisible());
    manager->tray_button()->click();
    // in_tray() records that the button was pressed, while is_in_tray() on the icon tells whether
    // the window really is there. Without a tray the two differ.
    EXPECT_EQ(manager->in_tray(), 1);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(manager->isMinimized());
    EXPECT_TRUE(manager->has_task_bar_entry());
    EXPECT_FALSE(manager->tray_icon()->is_in_tray());
    // Restored from the task bar, its stop button ends the recording.
    manager->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(manager->isVisible());
    // This local hides the fixture's stop() for the rest of the test. The button only asks for a
    // stop; the recorder isn't connected to that signal here, so the recording goes on and the
    // window stays visible for the steps below.
    QSignalSpy stop(manager.get(), &RecordManagerWindow::stop_requested);
    manager->stop_button()->click();
    EXPECT_EQ(stop.count(), 1);

    // A minimise from the desktop stays a minimise.
    manager->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(manager->isMinimized());

    // A tray that appears takes the minimised window, as a minimise always did there;
    // one that goes away while the window is in it gives it back to the task bar.
    tray.set(true);
    EXPECT_FALSE(manager->isVisible());
    EXPECT_TRUE(manager->tray_icon()->is_in_tray());
    EXPECT_FALSE(manager->has_task_bar_entry());
    tray.set(false);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(manager->isMinimized());
    EXPECT_TRUE(manager->has_task_bar_entry());
    EXPECT_FALSE(manager->tray_icon()->is_in_tray());
}

// The stop button of the manager reaches the recorder and gives the control
// window's record button back.
TEST(RecordingRoutes, StopFromTheManagerEnablesTheRecordButton)
{
    TempDataFolder data;
    MainWindow main;
    ControlWindow* control = main.control_window();
    StationListWindow* list = main.station_list_window();
    shared().link_rec = QStringLiteral("http://127.0.0.1:9/closed");
    shared().folder_rec = data.path() + QStringLiteral("rec");
    control->record_button()->click();
    // No event loop runs between the click and these checks, so they hold whatever becomes of the
    // connection.
    EXPECT_FALSE(control->record_button()->isEnabled());
    EXPECT_EQ(shared().rec_aktiv, 1);
    EXPECT_TRUE(list->recorder()->recording());
    EXPECT_TRUE(list->record_manager()->isVisible());
    list->record_manager()->stop_button()->click();
    EXPECT_TRUE(control->record_button()->isEnabled());
    EXPECT_EQ(shared().rec_aktiv, 0);
    EXPECT_FALSE(list->recorder()->recording());
    EXPECT_FALSE(list->record_manager()->isVisible());
}
