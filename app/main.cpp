#include "app/app_paths.h"
#include "app/desktop_start.h"
#include "app/main_window.h"
#include "core/log.h"
#include "shell/session_bus.h"
#include "shell/single_instance.h"
#include "shell/termination_signals.h"
#include "ui/hint_style.h"
#include "ui/skin.h"

#include <QApplication>
#include <QMessageBox>

#include <vector>

namespace {

QString first_argument(int argc, char** argv)
{
    if (argc < 2)
        return {};
    QString arg = QString::fromLocal8Bit(argv[1]);
    if (arg.size() >= 2 && arg.startsWith(u'"') && arg.endsWith(u'"'))
        arg = arg.mid(1, arg.size() - 2);
    return arg;
}

QStringList command_line(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    keep_bus_from_autolaunching();
    // The window system goes to Qt as an argument, not through QT_QPA_PLATFORM:
    // programs the player opens (a browser, a file manager) keep the desktop's own.
    QByteArray platform_option("-platform");
    QByteArray platform = preferred_platform(current_session_environment(), command_line(argc, argv));
    std::vector<char*> arguments(argv, argv + argc);
    if (!platform.isEmpty()) {
        arguments.push_back(platform_option.data());
        arguments.push_back(platform.data());
    }
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;

    QApplication app(count, arguments.data());
    log_step("Qt started");
    QApplication::setApplicationName(QStringLiteral("Ondari"));
    // Desktops match the windows to ondari.desktop (its icon, its name) by this.
    QApplication::setDesktopFileName(QStringLiteral("ondari"));
    QApplication::setQuitOnLastWindowClosed(false);
    install_qt_translations(app);
    // What a task bar shows for a window without an icon of its own (the control
    // window, listed there where no tray holds the player).
    QApplication::setWindowIcon(skin::icon(0));

    if (first_argument(count, arguments.data()) == u"/ih") {
        QMessageBox::information(nullptr, QStringLiteral("HiAsm Info"), QStringLiteral("Сделано в HiAsm."));
        return 0;
    }

    // A second start on the same data folder brings the running player forward.
    SingleInstance instance(data_folder());
    switch (instance.claim()) {
    case SingleInstance::Claim::mine: break;
    case SingleInstance::Claim::elsewhere: return 0;
    case SingleInstance::Claim::refused:
        QMessageBox::critical(nullptr, QStringLiteral("Ondari"), instance.refusal());
        return 1;
    }

    // The skin's pictures and the font database are made ready on threads while the
    // windows are built; the threads are done before the application object goes.
    const skin::AheadDecoding ahead;
    HintStyle::install();
    MainWindow main_window;
    QObject::connect(&instance, &SingleInstance::raise_requested, &main_window, &MainWindow::raise_windows);
    // kill, logout and Ctrl+C end the program as "Выход" does.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::termination_requested, &main_window,
                     &MainWindow::exit_program);
    termination.install();
    main_window.start();
    log_step("start-up done, the event loop starts");
    return QApplication::exec();
}
