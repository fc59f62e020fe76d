#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

#include <sys/types.h>

struct xcb_connection_t;
class QWidget;

// A desktop of the test run's own: a private X server (Xvfb) with a window manager
// (openbox) on it, which honours the ICCCM and EWMH as GNOME's and KDE's do. Only
// there does a window go through what a desktop does to it: minimised into its task
// bar, brought back from it, managed again when it is shown again.
class X11Desk {
public:
    // Empty when either program is missing or does not come up.
    static std::unique_ptr<X11Desk> start();
    ~X11Desk();
    X11Desk(const X11Desk&) = delete;
    X11Desk& operator=(const X11Desk&) = delete;

    // The one of this run, once main has started it.
    static X11Desk* current();

    const QByteArray& display() const { return display_; }

    // What the X server and the window manager say of a top-level window.
    struct Facts {
        bool viewable = false;
        // The ICCCM state the window manager gave it: 1 normal, 3 iconic; none while
        // it is not managed (withdrawn).
        std::optional<std::uint32_t> wm_state;
        bool shown_normally() const { return viewable && wm_state == 1u; }
        bool iconic() const { return !viewable && wm_state == 3u; }
    };
    Facts facts(std::uint32_t window) const;

    // What a task bar or a window list does when the user picks a window: asks the
    // window manager to activate it, which brings a minimised window back.
    void bring_back(std::uint32_t window) const;

    // Returns once the window manager has handled everything asked of it so far (by
    // any client): a window of ours mapped now is managed only after that.
    bool settle(int timeout_ms = 10000) const;

    // Returns once Qt has handled every event the X server sent the window so far.
    // Qt reads a property when it handles its change, not when the change was made:
    // a state the desk left again before Qt got to it is never seen by Qt at all, as
    // no user is quick enough to cause.
    bool caught_up(const QWidget& window) const;

private:
    X11Desk() = default;
    std::uint32_t atom(const char* name) const;

    pid_t server_ = -1;
    pid_t manager_ = -1;
    QByteArray display_;
    xcb_connection_t* x_ = nullptr;
    std::uint32_t root_ = 0;
};

// Skips a test when the run has no desk of its own.
#define REQUIRE_X11_DESK()                                                                                             \
    do {                                                                                                               \
        if (!X11Desk::current())                                                                                       \
            GTEST_SKIP() << "needs Xvfb and openbox (packages xvfb, openbox)";                                         \
    } while (false)
