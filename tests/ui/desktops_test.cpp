#include "app/desktop_start.h"
#include "app/main_window.h"
#include "catalogue/prompter.h"
#include "catalogue/station_list_window.h"
#include "equalizer/equalizer_window.h"
#include "playback/control_window.h"
#include "shell/settings_file.h"
#include "shell/tray_icon.h"
#include "support/ui_test_run.h"
#include "test_support.h"
#include "ui/image_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ONDARI_HOME", data_.path().toUtf8());
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    }
    void TearDown() override { qunsetenv("ONDARI_HOME"); }
    TempDataFolder data_;
};

} // namespace

// Stock GNOME has no tray: "Свернуть" must not hide the player where nothing can
// bring it back.
TEST_F(DesktopTest, WithoutATrayTheWindowsMinimiseToTheTaskBarAndComeBack)
{
    TrayForTest tray(false);
    MainWindow main_window;
    main_window.start();
    ControlWindow* control = main_window.control_window();
    StationListWindow* list = main_window.station_list_window();
    ASSERT_TRUE(control->isVisible());
    EXPECT_TRUE(control->has_task_bar_entry());
    EXPECT_FALSE(main_window.tray_icon()->tray_available());

    emit control->close_menu_choice(0); // "Свернуть"
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(control->isMinimized());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(main_window.window_toggle_counter(), 1);

    // The task-bar entry restores the control window: the list comes with it.
    control->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(main_window.window_toggle_counter(), 0);
    EXPECT_EQ(main_window.list_toggle_counter(), 0);

    // The desktop minimises it (its task bar, a key): the list goes along, and
    // "Свернуть" now brings both back.
    control->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(list->isVisible());
    emit control->close_menu_choice(0);
    EXPECT_FALSE(control->isMinimized());
    EXPECT_TRUE(list->isVisible());

    // A second start of the program (or the desktop's Raise) brings a minimised player back too.
    emit control->close_menu_choice(0);
    main_window.raise_windows();
    EXPECT_FALSE(control->isMinimized());
    EXPECT_TRUE(list->isVisible());
}

// A panel that starts or ends while the program runs.
TEST_F(DesktopTest, WindowsPutAwayKeepAWayBackWhenTheTrayComesOrGoes)
{
    TrayForTest tray(true);
    MainWindow main_window;
    main_window.start();
    ControlWindow* control = main_window.control_window();
    StationListWindow* list = main_window.station_list_window();
    EXPECT_FALSE(control->has_task_bar_entry());

    main_window.toggle_windows(); // into the tray, as ever
    EXPECT_FALSE(control->isVisible());
    EXPECT_FALSE(list->isVisible());

    tray.set(false); // the tray goes away: the task bar is the way back
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(control->isMinimized());
    EXPECT_TRUE(control->has_task_bar_entry());
    EXPECT_FALSE(list->isVisible());

    tray.set(true); // and comes back: the windows are in it again
    EXPECT_FALSE(control->isVisible());
    EXPECT_FALSE(control->has_task_bar_entry());

    main_window.toggle_windows(); // the tray's double click
    EXPECT_TRUE(control->isVisible());
    EXPECT_FALSE(control->isMinimized());
    EXPECT_TRUE(list->isVisible());

    // Windows on screen only gain or lose their task-bar entry.
    tray.set(false);
    EXPECT_TRUE(control->isVisible());
    EXPECT_FALSE(control->isMinimized());
    EXPECT_TRUE(control->has_task_bar_entry());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(main_window.window_toggle_counter(), 0);
}

// Qt's own texts are Russian; our boxes keep their captions and texts, and the
// overwrite question of the equalizer carries the stop sign.
TEST_F(DesktopTest, MessageBoxesSpeakRussianAndTheOverwriteQuestionShowsTheStopSign)
{
    ASSERT_TRUE(install_qt_translations(*QCoreApplication::instance()));
    Prompter* quiet = Prompter::set_current(nullptr);
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
    };
    std::vector<Seen> seen;
    // Reads the box that opens next and answers No.
    auto answer_no = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            Seen s{box->windowTitle(), box->text(), box->icon(), {}};
            for (QAbstractButton* button : box->buttons())
                s.buttons.append(button->text().remove(u'&'));
            seen.push_back(s);
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->accept();
        });
    };

    qputenv("XDG_DATA_HOME", data_.file(QStringLiteral("xdg")).toUtf8());
    {
        EqualizerWindow equalizer;
        equalizer.preset_box()->lineEdit()->setText(QStringLiteral("Рок"));
        QTest::mouseClick(equalizer.add_button(), Qt::LeftButton);
        equalizer.preset_box()->lineEdit()->setText(QStringLiteral("Рок"));
        answer_no();
        QTest::mouseClick(equalizer.add_button(), Qt::LeftButton);
    }
    qunsetenv("XDG_DATA_HOME");
    answer_no();
    EXPECT_FALSE(Prompter::current().ask_yes_no(nullptr, QStringLiteral("Удаление станци"),
                                                QStringLiteral("Вы уверены что хотите\r\nудалить выбранную станцию?")));
    answer_no();
    Prompter::current().inform(nullptr, QStringLiteral("Ondari"), QStringLiteral("Отсутствует ссылка на радио О_о"));
    Prompter::set_current(quiet);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(seen[0].text, QStringLiteral("Такое имя уже есть!\nПерезаписать?"));
    EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(seen[1].caption, QStringLiteral("Удаление станци"));
    EXPECT_EQ(seen[1].icon, QMessageBox::NoIcon);
    for (int i : {0, 1}) {
        EXPECT_TRUE(seen[i].buttons.contains(QStringLiteral("Да"))) << seen[i].buttons.join(u',').toStdString();
        EXPECT_TRUE(seen[i].buttons.contains(QStringLiteral("Нет"))) << seen[i].buttons.join(u',').toStdString();
    }
    EXPECT_EQ(seen[2].caption, QStringLiteral("Ondari"));
    EXPECT_EQ(seen[2].buttons, QStringList{QStringLiteral("OK")});
}
