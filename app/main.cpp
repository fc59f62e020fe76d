#include "app/app_paths.h"
#include "app/main_window.h"
#include "shell/single_instance.h"
#include "app/log.h"
#include "ui/hint_style.h"

#include <QApplication>
#include <QMessageBox>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    log_step("Qt started");
    QApplication::setApplicationName(QStringLiteral("Ondari"));
    // Desktops match the windows to ondari.desktop (its icon, its name) by this.
    QApplication::setDesktopFileName(QStringLiteral("ondari"));
    QApplication::setQuitOnLastWindowClosed(false);

    if (first_argument(argc, argv) == u"/ih") {
        QMessageBox::information(nullptr, QStringLiteral("HiAsm Info"), QStringLiteral("Сделано в HiAsm."));
        return 0;
    }

    // A second start on the same data folder brings the running player forward.
    SingleInstance instance(data_folder());
    if (!instance.claim())
        return 0;

    HintStyle::install();
    MainWindow main_window;
    QObject::connect(&instance, &SingleInstance::raise_requested, &main_window, &MainWindow::raise_windows);
    main_window.start();
    log_step("start-up done, the event loop starts");
    return QApplication::exec();
}
