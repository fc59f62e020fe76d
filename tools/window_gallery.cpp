// Shows every window of the program side by side, with their menus open if asked,
// so the whole face can be looked at in one screenshot:
//   ONDARI_HOME=/tmp/x xvfb-run -a -s "-screen 0 1280x1024x24" build/tools/ondari_window_gallery [menu|search]
#include "app/main_window.h"
#include "catalogue/station_list_window.h"
#include "directory/station_search_window.h"
#include "equalizer/equalizer_window.h"
#include "playback/control_window.h"
#include "recording/record_manager_window.h"
#include "shell/about_window.h"
#include "shell/settings_window.h"
#include "shell/update_dialog.h"
#include "ui/hint_style.h"
#include "ui/popup_menu.h"

#include <QApplication>
#include <QTabBar>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    HintStyle::install();
    MainWindow main_window;
    main_window.start();
    QTimer::singleShot(1500, [&] {
        main_window.settings_window()->move(260, 10);
        main_window.settings_window()->show();
        main_window.equalizer_window()->move(260, 320);
        main_window.equalizer_window()->show();
        main_window.about_window()->move(660, 10);
        main_window.about_window()->show();
        main_window.update_dialog()->move(660, 200);
        main_window.update_dialog()->show();
        main_window.station_list_window()->record_manager()->move(660, 480);
        main_window.station_list_window()->record_manager()->show();
        const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
        ControlWindow* control = main_window.control_window();
        if (what == u"menu")
            control->main_menu()->popup(control->mapToGlobal(QPoint(10, 62)));
        else if (what == u"close")
            control->close_menu()->popup(control->mapToGlobal(QPoint(185, 26)));
        else if (what == u"sound" || what == u"record")
            main_window.settings_window()->tabs()->setCurrentIndex(what == u"sound" ? 1 : 2);
        else if (what == u"tray")
            main_window.tray_menu()->popup(QPoint(700, 420));
        else if (what == u"link")
            control->link_menu()->popup(control->mapToGlobal(QPoint(50, 49)));
        else if (what == u"search") {
            // Over the settings and the equalizer; with ONDARI_DIRECTORY_URL pointing at a
            // directory it searches as it opens.
            StationSearchWindow* search = main_window.station_list_window()->search_window();
            search->move(260, 10);
            search->open_search();
        }
    });
    return QApplication::exec();
}
