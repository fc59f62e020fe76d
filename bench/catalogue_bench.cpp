// How long a big catalogue takes to appear: loading the file and showing the root,
// and opening one folder of many stations, in the real window (offscreen).
//
//   build/catalogue_bench [records] [folders] [runs]
//
// Defaults: 100000 records in 10 folders (10000 stations each), 9 runs. Each figure
// is the median and the best of the runs, in milliseconds.
#include "app/shared_values.h"
#include "catalogue/catalogue_text.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/prompter.h"
#include "catalogue/station_catalogue.h"
#include "catalogue/station_list_window.h"
#include "catalogue/station_rows_model.h"
#include "catalogue/station_table.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Records as the editor writes them, a few links each, names in both scripts so the
// sort meets Latin and Cyrillic bytes.
QByteArray make_catalogue(int records, int folders)
{
    QStringList lines;
    lines.reserve(records);
    // QString::arg replaces every occurrence of %1, so the single arg(i) below fills all three
    // links with the record's number.
    const QString links = QStringLiteral("<128Кбит&http://stream.example/%1/128><64Кбит&http://stream.example/%1/64>"
                                         "<1024Кбит&http://stream.example/%1/1024>");
    // The key is computed in long long because i * 7919 leaves the int range from i = 271182 on.
    // With 100000 records, i = 1 gives key 7919 and i = 13 gives 102947 % 100000 = 2947.
    for (int i = 0; i < records; ++i) {
        // Records are dealt out in turn, so folder sizes differ by one at most, and "Папка 0"
        // exists for any count because record 0 goes there.
        const QString group = QStringLiteral("Папка %1").arg(i % folders);
        // A scrambled number, so the file is not already in sorted order.
        const int key = static_cast<int>((static_cast<long long>(i) * 7919) % records);
        const QString name = (i % 2 ? QStringLiteral("Станция %1") : QStringLiteral("Station %1")).arg(key);
        // The fixed date keeps the records from varying with the clock.
        lines.append(build_record(group, name, links.arg(i), QDateTime(QDate(2026, 1, 1), QTime(12, 0))));
    }
    return crlf_text(lines, encode_catalogue_text);
}

struct Figures {
    double median = 0;
    double best = 0;
};

// Runs prepare before each timed work, outside the timer, so that resetting state costs nothing in
// the figures. Needs runs >= 1, since the result reads the first element.
Figures measure(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 9 runs the median is index 4, the fifth fastest; with an even count such as 4 it is
    // index 2, the slower of the two middle runs, not their mean.
    return {times[times.size() / 2], times.front()};
}

void report(const char* what, const Figures& f)
{
    // The column widths match those of the heading line printed in main.
    std::printf("%-58s %9.2f %9.2f\n", what, f.median, f.best);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already in the environment wins, so the benchmark can also run on a real
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number; raising the counts to at least 1 keeps the modulo
    // and division by them defined and gives measure a run to report.
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int folders = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;

    QuietPrompter prompter;
    Prompter::set_current(&prompter);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QByteArray bytes = make_catalogue(records, folders);
    {
        // The block ends the file's life here, which flushes and closes it before the catalogue
        // reads it.
        QFile file(folder + QStringLiteral("default.pls"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    auto fresh_shared = [&] {
        // The reset comes first because it would wipe the paths set below; it also puts
        // folder_open back to the root.
        reset_shared();
        shared().begin_link = folder;
        shared().setting_link = folder + QStringLiteral("setting.ini");
        shared().pls_link = folder + QStringLiteral("default.pls");
    };

    std::printf("catalogue: %d records, %d folders of about %d stations, %.1f MB; %d runs\n", records, folders,
                records / folders, bytes.size() / 1e6, runs);
    std::printf("%-58s %9s %9s\n", "step (ms)", "median", "best");

    StationCatalogue catalogue;
    // The last of these loads leaves the catalogue filled for the two row measurements that
    // follow, so this one must stay first.
    report("read and split the file", measure(runs, fresh_shared, [&] { catalogue.load_catalogue(); }));
    report("root rows (groups, sorted)", measure(runs, [] {}, [&] { (void)CatalogueView::root_rows(catalogue); }));
    const QString big_folder = QStringLiteral("Папка 0");
    report("folder rows (one folder, sorted)",
           measure(runs, [] {}, [&] { (void)CatalogueView::folder_rows(catalogue, big_folder); }));

    // The window as the program makes it: load, rows, restore, and the first paint.
    std::unique_ptr<StationListWindow> window;
    report("window created, root shown and painted", measure(
                                                         runs,
                                                         [&] {
                                                             // Dropped here so that the old window's destruction
                                                             // is not timed; assigning over it in the timed step
                                                             // would build the new window first and then destroy
                                                             // the old one inside the measurement.
                                                             window.reset();
                                                             fresh_shared();
                                                         },
                                                         [&] {
                                                             window = std::make_unique<StationListWindow>();
                                                             // No event loop runs in this program, so show()
                                                             // alone might leave the painting undone; grab()
                                                             // renders the window before it returns.
                                                             window->show();
                                                             (void)window->grab();
                                                         }));

    // Opening the folder with a double click's own path, up to the next paint.
    report("folder opened and painted", measure(
                                            runs,
                                            [&] {
                                                // The previous run left a folder open. Writing the
                                                // shared value notifies nobody, so refresh_rows has
                                                // to follow it before a row is selected.
                                                shared().folder_open.clear();
                                                window->refresh_rows();
                                                window->table()->select_row(0);
                                            },
                                            [&] {
                                                window->activate_row();
                                                (void)window->grab();
                                            }));
    // Read while the last opened folder is still showing; a number near records / folders confirms
    // that the step above really opened one.
    std::printf("rows shown in the open folder: %d\n", window->rows()->rowCount());

    report("back to the root and painted", measure(
                                               runs,
                                               [&] {
                                                   // The mirror of the step above: each run starts
                                                   // inside the folder, and activating row 0 leads back
                                                   // to the root.
                                                   shared().folder_open = big_folder;
                                                   window->refresh_rows();
                                                   window->table()->select_row(0);
                                               },
                                               [&] {
                                                   window->activate_row();
                                                   (void)window->grab();
                                               }));
    // The window goes while the prompter is still installed, and the prompter, a local of main, is
    // uninstalled before it goes out of scope.
    window.reset();
    Prompter::set_current(nullptr);
    return 0;
}
