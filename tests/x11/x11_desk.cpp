/*
 * Brings up a private X server and window manager for the test run and watches windows over an XCB
 * connection separate from Qt's. The order in start() is fixed: the server reports its display,
 * then come the connection, the DISPLAY variable and the window manager, and the object is
 * published for current() last. facts() reads what the server holds at that moment, without
 * waiting. settle() and caught_up() are barriers, one for the window manager's queue and one for
 * Qt's, so a test can wait for a window's facts and then let Qt catch up.
 */
#include "x11/x11_desk.h"

#include "test_support.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

X11Desk* g_current = nullptr;

// The child ends with the test run, however the run ends.
pid_t spawn(const std::vector<std::string>& args, int keep_fd = -1)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // Closing what the run has open keeps the child from holding, say, the read end of the
    // server's pipe. The default keep_fd of -1 matches no descriptor.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep_fd)
            ::close(fd);
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void end(pid_t& pid)
{
    // Covers a program not started and a failed fork, both -1: kill with -1 would signal every
    // process the user may signal.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The condition is tested before the clock, so it is tried once even with a timeout of 0. The wait
// does not run Qt's events.
template <typename Pred>
bool poll_until(Pred done, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

std::unique_ptr<X11Desk> X11Desk::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return nullptr;
    // Owned from here on, so each early return below runs the destructor, which ends whatever was
    // started.
    std::unique_ptr<X11Desk> desk(new X11Desk);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return nullptr;
    // The server picks a free display and writes its number to the pipe when it
    // listens.
    desk->server_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-nolisten", "tcp", "-screen", "0",
                           "1024x768x24"},
                          pipe_fds[1]);
    ::close(pipe_fds[1]);
    // The parent's write end is closed by now, so if the server exits early, read returns 0 and
    // the loop stops without waiting out the poll.
    std::string number;
    pollfd wait_for{pipe_fds[0], POLLIN, 0};
    // The number may come in pieces and the newline marks it whole: "99" and then "\n" give
    // display ":99".
    while (number.find('\n') == std::string::npos && ::poll(&wait_for, 1, 10000) == 1) {
        char buffer[16];
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (number.find('\n') == std::string::npos)
        return nullptr;
    number.erase(number.find('\n'));
    desk->display_ = QByteArray(":") + QByteArray::fromStdString(number);

    desk->x_ = xcb_connect(desk->display_.constData(), nullptr);
    // xcb_connect does not return null on failure, so the error has to be asked for; the
    // destructor still closes the connection.
    if (xcb_connection_has_error(desk->x_))
        return nullptr;
    desk->root_ = xcb_setup_roots_iterator(xcb_get_setup(desk->x_)).data->root;

    ::setenv("DISPLAY", desk->display_.constData(), 1);
    ::unsetenv("SESSION_MANAGER");
    // Openbox finds its server through the DISPLAY it inherits, so it must start after the setenv
    // above.
    desk->manager_ = spawn({"openbox"});
    // A window manager that runs announces itself on the root window.
    const std::uint32_t check = desk->atom("_NET_SUPPORTING_WM_CHECK");
    const bool managed = poll_until(
        [&] {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                desk->x_, xcb_get_property(desk->x_, 0, desk->root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool there = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            return there;
        },
        10000);
    // It announces itself before its start is over, and drops the map requests that
    // come meanwhile: it is ready once it manages a window of ours.
    if (!managed || !poll_until([&] { return desk->settle(200); }, 10000))
        return nullptr;
    g_current = desk.get();
    return desk;
}

// Clients go before their server: this connection, then the window manager, then Xvfb. Parts that
// a broken-off start() left at their defaults are passed over.
X11Desk::~X11Desk()
{
    if (g_current == this)
        g_current = nullptr;
    if (x_)
        xcb_disconnect(x_);
    end(manager_);
    end(server_);
}

X11Desk* X11Desk::current()
{
    return g_current;
}

std::uint32_t X11Desk::atom(const char* name) const
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x_, xcb_intern_atom(x_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t value = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

// A window the server does not know gives null replies, so the defaults stand: not viewable and no
// state.
X11Desk::Facts X11Desk::facts(std::uint32_t window) const
{
    Facts facts;
    if (xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, window), nullptr)) {
        facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
    }
    const std::uint32_t wm_state = atom("WM_STATE");
    // WM_STATE is both the property's name and its type. The first of its 32-bit values is the
    // state.
    if (xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x_, xcb_get_property(x_, 0, window, wm_state, wm_state, 0, 2), nullptr)) {
        if (xcb_get_property_value_length(reply) >= 4)
            facts.wm_state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    return facts;
}

// The message goes to the root window under both substructure masks, as EWMH asks, since the
// window manager listens there. Nothing is awaited; the caller polls facts().
void X11Desk::bring_back(std::uint32_t window) const
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager or task bar, as the user's choice
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x_);
}

namespace {

// Takes the marks sent to Qt's windows out of its stream of events.
class MarkCatcher : public QAbstractNativeEventFilter {
public:
    explicit MarkCatcher(std::uint32_t type) : type_(type) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~MarkCatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& kind, void* message, qintptr*) override
    {
        if (kind != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The server sets the top bit on events made with SendEvent: the mark arrives as 33 + 128
        // = 161, and the mask gives back 33.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE
            || reinterpret_cast<const xcb_client_message_event_t*>(event)->type != type_)
            return false;
        seen_ = true;
        return true;
    }
    bool seen() const { return seen_; }

private:
    std::uint32_t type_;
    bool seen_ = false;
};

} // namespace

bool X11Desk::caught_up(const QWidget& window) const
{
    // Events reach a client in the order the server sent them: once Qt has taken
    // a mark sent now, it has handled everything before it.
    const std::uint32_t type = atom("_ONDARI_TEST_MARK");
    MarkCatcher catcher(type);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = type;
    // With an empty mask the server delivers the event to the client that created the window, here
    // Qt.
    xcb_send_event(x_, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(x_);
    return wait_until([&] { return catcher.seen(); });
}

// Each call maps a fresh probe, so a short timeout can be retried: start() does so every 200 ms,
// because a map request dropped while the window manager starts is not taken up later.
bool X11Desk::settle(int timeout_ms) const
{
    // The window manager takes map requests in the order the server made them: once
    // it manages a window mapped now, it has handled every earlier one.
    const xcb_window_t probe = xcb_generate_id(x_);
    xcb_create_window(x_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(x_, probe);
    xcb_flush(x_);
    const bool handled = poll_until([&] { return facts(probe).wm_state.has_value(); }, timeout_ms);
    xcb_destroy_window(x_, probe);
    xcb_flush(x_);
    return handled;
}
