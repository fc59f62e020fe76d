#include "app/main_window.h"

#include "app/app_paths.h"
#include "app/logo_progress_bar.h"
#include "app/shared_values.h"
#include "catalogue/station_list_window.h"
#include "equalizer/equalizer_window.h"
#include "playback/control_window.h"
#include "shell/about_window.h"
#include "shell/settings_window.h"
#include "shell/update_dialog.h"
#include "ui/fonts.h"
#include "ui/skin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

MainWindow::MainWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - интернет радио плеер"));
    setWindowIcon(skin::icon(0));
    set_face(skin::logo(), skin::white_key);
    set_opacity(250);
    set_draggable(false);

    progress_ = new LogoProgressBar(this);
    progress_->setGeometry(98, 80, 165, 15);
    progress_->set_range(0, k_logo_ticks);

    version_label_ = new QLabel(QStringLiteral("v.3.0.1b"), this);
    version_label_->setGeometry(6, 7, 29, 12);
    version_label_->setFont(skin_font(SkinFont::SmallFonts, 5));
    version_label_->setMinimumWidth(29);
    version_label_->adjustSize();

    logo_timer_.setInterval(k_logo_tick_ms);
    connect(&logo_timer_, &QTimer::timeout, this, &MainWindow::logo_tick);
    update_timer_.setInterval(k_update_tick_ms);
    connect(&update_timer_, &QTimer::timeout, this, &MainWindow::update_tick);

    // Paths come first: the windows created below read the settings and the
    // catalogue while they are built.
    run_path_step();

    // Top-level windows of their own, not children of the logo, so that hiding the
    // logo never takes them along.
    control_ = std::make_unique<ControlWindow>();
    list_ = std::make_unique<StationListWindow>();
    about_ = std::make_unique<AboutWindow>();
    equalizer_ = std::make_unique<EqualizerWindow>();
    settings_ = std::make_unique<SettingsWindow>();
    update_ = std::make_unique<UpdateDialog>();

    route_notifications();
}

MainWindow::~MainWindow() = default;

void MainWindow::route_notifications()
{
    connect(settings_.get(), &SettingsWindow::opacity_changed, this, &MainWindow::apply_opacity_everywhere);
}

void MainWindow::apply_opacity_everywhere(int value)
{
    equalizer_->set_opacity(value);
    about_->set_opacity(value);
    update_->set_opacity(value);
    control_->set_opacity(value);
    list_->set_opacity(value);
}

void MainWindow::start()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    settings_->load_settings();
    if (shared().logo_true == 1) {
        centre_on_screen();
        logo_counter_ = 0;
        progress_->set_value(0);
        logo_timer_.start();
        show();
    } else {
        finish_start_up();
    }
}

void MainWindow::logo_tick()
{
    ++logo_counter_;
    progress_->set_value(logo_counter_);
    if (logo_counter_ >= k_logo_ticks)
        finish_start_up();
}

void MainWindow::finish_start_up()
{
    list_->show();
    control_->show();
    hide();
    logo_timer_.stop();
    emit update_check_due();
    update_counter_ = 0;
    update_timer_.start();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    finished_ = true;
    emit start_up_finished();
}

void MainWindow::update_tick()
{
    if (++update_counter_ < k_update_ticks)
        return;
    update_counter_ = 0;
    emit update_check_due();
}

void MainWindow::exit_program()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    QCoreApplication::quit();
}
