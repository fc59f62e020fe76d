#include "app/shared_values.h"
#include "recording/record_manager_window.h"
#include "shell/tray_icon.h"
#include "support/ui_test_run.h"
#include "test_support.h"
#include "ui/image_button.h"
#include "ui/popup_menu.h"
#include "ui/skinned_window.h"
#include "x11/x11_desk.h"

#include <QPixmap>
#include <gtest/gtest.h>

#include <functional>

namespace {

std::uint32_t x_window(const QWidget& window)
{
    return static_cast<std::uint32_t>(window.winId());
}

X11Desk::Facts facts(const QWidget& window)
{
    return X11Desk::current()->facts(x_window(window));
}

// The desk shows the window as `seen` says, and Qt has heard of it.
template <typename Seen>
bool desk_shows(const QWidget& window, Seen seen)
{
    return wait_until([&] { return seen(facts(window)); }) && X11Desk::current()->caught_up(window);
}

bool iconic(const QWidget& window)
{
    return desk_shows(window, [](const X11Desk::Facts& f) { return f.iconic(); });
}

// The desk shows the window normally, and Qt knows it is not minimised.
::testing::AssertionResult shown_normally(const QWidget& window)
{
    if (desk_shows(window, [](const X11Desk::Facts& f) { return f.shown_normally(); }) && !window.isMinimized()
        && facts(window).shown_normally())
        return ::testing::AssertionSuccess();
    const X11Desk::Facts now = facts(window);
    return ::testing::AssertionFailure() << "viewable " << now.viewable << ", window manager's state "
                                         << now.wm_state.value_or(0) << ", minimised for Qt " << window.isMinimized();
}

} // namespace

// The player minimises a window where there is no tray (the manager's tray button,
// "Свернуть"); the user brings it back from the task bar. Hidden and shown again
// later (a recording stopped and a new one started), or given or denied its task-bar
// entry (a tray that comes or goes), the window must come back as it was: a window
// manager that found it iconic once must not be told so again.
TEST(WindowManager, AWindowTheDesktopBroughtBackStaysBackWhenShownAgain)
{
    REQUIRE_X11_DESK();
    QPixmap face(120, 40);
    face.fill(Qt::yellow);
    const struct {
        const char* after;
        bool task_bar_entry;
        std::function<void(SkinnedWindow&)> again;
        bool task_bar_entry_after;
    } cases[] = {
        {"hidden and shown", true,
         [](SkinnedWindow& w) {
             w.hide();
             ASSERT_TRUE(desk_shows(w, [](const X11Desk::Facts& f) { return !f.wm_state; }));
             w.show();
         },
         true},
        {"its task-bar entry taken away", true, [](SkinnedWindow& w) { w.set_task_bar_entry(false); }, false},
        {"a task-bar entry given", false, [](SkinnedWindow& w) { w.set_task_bar_entry(true); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        SkinnedWindow window;
        window.set_face(face);
        window.set_task_bar_entry(c.task_bar_entry);
        window.move(200, 150);
        window.show();
        ASSERT_TRUE(shown_normally(window));
        window.showMinimized();
        ASSERT_TRUE(iconic(window));
        X11Desk::current()->bring_back(x_window(window));
        ASSERT_TRUE(shown_normally(window));

        c.again(window);
        EXPECT_TRUE(shown_normally(window));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.pos(), QPoint(200, 150));
        EXPECT_EQ(window.has_task_bar_entry(), c.task_bar_entry_after);
    }
}

// Minimised for want of a tray, the record manager goes into a tray that appears:
// the desk must let go of its window. Managed again behind the program's back, it
// sat on the screen unpainted, swallowing the clicks meant for the control window
// under it, or lay iconic where the tray's "Развернуть" raced it.
TEST(WindowManager, AManagerTakenIntoANewTrayIsLetGoByTheDesk)
{
    REQUIRE_X11_DESK();
    TrayForTest tray(false);
    TempDataFolder data;
    RecordManagerWindow manager(nullptr);
    shared().rec_aktiv = 1;
    manager.show();
    ASSERT_TRUE(shown_normally(manager));
    manager.tray_button()->click();
    ASSERT_TRUE(iconic(manager));

    tray.set(true);
    EXPECT_FALSE(manager.isVisible());
    EXPECT_TRUE(manager.tray_icon()->is_in_tray());
    ASSERT_TRUE(X11Desk::current()->settle());
    EXPECT_FALSE(facts(manager).viewable);
    EXPECT_FALSE(facts(manager).wm_state) << "the window manager holds it in state " << *facts(manager).wm_state;

    // Its way back from the tray brings it back whole.
    manager.tray_menu()->choose(0);
    EXPECT_TRUE(shown_normally(manager));
    shared().rec_aktiv = 0;
}
