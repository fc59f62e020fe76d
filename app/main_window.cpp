#include "app/main_window.h"

#include "app/app_paths.h"
#include "app/logo_progress_bar.h"
#include "app/shared_values.h"
#include "catalogue/prompter.h"
#include "catalogue/station_list_window.h"
#include "core/log.h"
#include "core/text_format.h"
#include "directory/station_search_window.h"
#include "equalizer/equalizer_window.h"
#include "platform/curl_http_transport.h"
#include "platform/loaded_code_pages.h"
#include "platform/notification_sound.h"
#include "platform/recording_connection.h"
#include "playback/control_window.h"
#include "playback/player_controller.h"
#include "playback/stream_engine.h"
#include "shell/about_window.h"
#include "shell/mpris_service.h"
#include "shell/service_addresses.h"
#include "shell/settings_file.h"
#include "shell/settings_window.h"
#include "shell/tray_icon.h"
#include "shell/update_check.h"
#include "shell/update_dialog.h"
#include "shell/usage_counter.h"
#include "shell/window_sticking.h"
#include "ui/fonts.h"
#include "ui/popup_menu.h"
#include "ui/skin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>

#include <functional>
#include <utility>

namespace {

// The picture desktops show beside the station: the installed icon, or for a
// program run where it was built, the same icon saved once into the cache.
QUrl program_icon_url()
{
    const QString installed = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../share/icons/hicolor/256x256/apps/ondari.png");
    if (QFileInfo::exists(installed))
        return QUrl::fromLocalFile(QFileInfo(installed).canonicalFilePath());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString saved = cache + QStringLiteral("/ondari/ondari.png");
    if (!QFileInfo::exists(saved)) {
        QDir().mkpath(QFileInfo(saved).path());
        if (!skin::icon(0).pixmap(64, 64).save(saved, "PNG"))
            return {};
    }
    return QUrl::fromLocalFile(saved);
}

// Reports the window-state changes of a window it watches.
class StateWatch : public QObject {
public:
    StateWatch(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange)
            changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

} // namespace

MainWindow::MainWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - интернет радио плеер"));
    setWindowIcon(skin::icon(0));
    // Later: a write may fail in the middle of a drag or of the start, where a modal
    // box would run the event loop under the caller's feet.
    SettingsFile::on_first_write_failure([this](const QString& path) {
        QTimer::singleShot(0, this, [this, path] {
            Prompter::current().inform(control_.get(), QString::fromUtf8(Prompter::k_caption),
                                       fill_pattern(QString::fromUtf8(k_settings_not_saved_text), {QDir::toNativeSeparators(path)}));
        });
    });

    // Paths come first: the windows created below read the settings and the
    // catalogue while they are built.
    run_path_step();

    // The list hosts the player: the last station is asked for first thing as the
    // list is built, so its server answers while every window is made, and it plays
    // once the output is open. Top-level windows of their own, not children of the
    // logo, so that hiding the logo never takes them along.
    player_ = std::make_unique<PlayerController>(create_audio_engine(), create_playlist_fetcher());
    list_ = std::make_unique<StationListWindow>(player_.get(), RecordingConnection::factory());
    list_->set_station_directory(create_http_transport());
    list_->centre_on_screen();
    WindowSticking::restore_position(list_.get(), keys::k_list_left, keys::k_list_top);
    control_ = std::make_unique<ControlWindow>();
    WindowSticking::restore_position(control_.get(), keys::k_control_left, keys::k_control_top);

    set_face(skin::logo(), skin::k_white_key);
    set_opacity(250);
    set_draggable(false);

    progress_ = new LogoProgressBar(this);
    progress_->setGeometry(98, 80, 165, 15);
    progress_->set_range(0, k_logo_ticks);

    version_label_ = new QLabel(QStringLiteral("v.") + program_version(), this);
    version_label_->setGeometry(6, 7, 29, 12);
    version_label_->setFont(skin_font(SkinFont::SmallFonts, 5));
    version_label_->setMinimumWidth(29);
    version_label_->adjustSize();

    tray_ = new TrayIcon(skin::icon(0),
                         QStringLiteral("Клик  левой кнопкой - ИНФОРМАЦИЯ\r\nКлик правой кнопкой - МЕНЮ"), this);
    tray_menu_ = new PopupMenu(this);
    {
        PopupMenu::Look look;
        look.strip = skin::bitmap(86);
        look.item_pictures = {skin::bitmap(84), skin::bitmap(85)};
        tray_menu_->set_look(look);
    }
    tray_menu_->set_items(QStringLiteral(
        "Проигрывание\r\n(\r\nСтоп\r\nПлей\r\n)\r\nЗвук\r\n(\r\nБольше(+10%)\r\nМеньше(-10%)\r\nПо процентам\r\n"
        "(\r\n0%\r\n10%\r\n25%\r\n50%\r\n75%\r\n100%\r\n)\r\n)\r\nРазвернуть\r\nПомощь\r\nНа сайт\r\nВыход"));

    logo_timer_.setInterval(k_logo_tick_ms);
    connect(&logo_timer_, &QTimer::timeout, this, &MainWindow::logo_tick);
    update_timer_.setInterval(k_update_tick_ms);
    connect(&update_timer_, &QTimer::timeout, this, &MainWindow::update_tick);
    settle_timer_.setSingleShot(true);
    settle_timer_.setInterval(k_settle_ms);
    connect(&settle_timer_, &QTimer::timeout, this, [] {
        const std::size_t before = resident_bytes();
        release_loaded_code_pages();
        log_step("start-up pages given back",
                 QStringLiteral("resident %1 MB, then %2 MB").arg(before >> 20).arg(resident_bytes() >> 20));
    });

    about_ = std::make_unique<AboutWindow>();
    equalizer_ = std::make_unique<EqualizerWindow>();
    settings_ = std::make_unique<SettingsWindow>();
    update_ = std::make_unique<UpdateDialog>();
    update_check_ = std::make_unique<UpdateCheck>();
    counter_ = std::make_unique<UsageCounter>(create_http_transport());
    sound_ = std::make_unique<NotificationSound>();
    mpris_ = std::make_unique<MprisService>();

    route_notifications();
    route_update_and_counter();
    route_desktop_controls();

    // Where there is no tray to hide into, the control window is listed in the task
    // bar, so that a minimised player can be found again.
    control_->set_task_bar_entry(!tray_->tray_available());
    control_->installEventFilter(new StateWatch(this, [this] { follow_control_state(); }));
    connect(tray_, &TrayIcon::tray_availability_changed, this, &MainWindow::follow_tray_presence);
    connect(player_.get(), &PlayerController::title_changed, this, &MainWindow::announce_title);

    // A session that ends (logout, shutdown) takes the same way out as "Выход".
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::exit_program);
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { save_for_exit(); });
#endif
}

MainWindow::~MainWindow()
{
    // A window moved just before the end keeps its place.
    WindowSticking::flush_positions();
    SettingsFile::on_first_write_failure(nullptr);
}

void MainWindow::route_notifications()
{
    ControlWindow* control = control_.get();
    StationListWindow* list = list_.get();

    connect(control, &SkinnedWindow::moved, this, [control] {
        WindowSticking::save_position(control, keys::k_control_left, keys::k_control_top);
        WindowSticking::control_window_moved();
    });
    connect(control, &ControlWindow::close_menu_choice, this, [this](int item) {
        if (item == 0)
            toggle_windows();
        else if (item == 1)
            exit_program();
    });
    connect(control, &ControlWindow::volume_percent, list, &StationListWindow::set_volume_percent);
    connect(control, &ControlWindow::play_requested, list, &StationListWindow::rechoose_link);
    connect(control, &ControlWindow::stop_requested, list, &StationListWindow::stop_playback);
    connect(control, &ControlWindow::list_button_clicked, this, &MainWindow::toggle_list);
    connect(control, &ControlWindow::main_menu_choice, this, &MainWindow::main_menu_choice);
    connect(control, &ControlWindow::recording_flag_changed, list, &StationListWindow::set_recording);
    PlayerController* player = player_.get();
    control->set_spectrum_source([player](float* bins) { return player->read_spectrum(bins); });
    connect(control, &ControlWindow::pause_toggled, player, &PlayerController::toggle_pause);
    connect(control, &ControlWindow::title_start_requested, player, &PlayerController::go_to_title_start);
    connect(control, &ControlWindow::live_requested, player, &PlayerController::go_live);
    connect(player, &PlayerController::past_changed, control, [control, player] {
        const PastView past = player->past();
        control->show_past_state(past.kept, player->paused(),
                                 past.movable && past.title_start, past.movable && past.behind_ms >= 1000);
    });

    connect(list, &SkinnedWindow::moved, this, [list] {
        WindowSticking::save_position(list, keys::k_list_left, keys::k_list_top);
        WindowSticking::list_window_moved();
    });
    connect(list, &StationListWindow::volume_level, control, &ControlWindow::set_volume_level);
    connect(list, &StationListWindow::playback_started, control, &ControlWindow::show_playing_state);
    // Opening a stream touches code and tables of its codec that playing it never reads again.
    connect(list, &StationListWindow::playback_started, &settle_timer_, qOverload<>(&QTimer::start));
    connect(list, &StationListWindow::playback_stopped, control, &ControlWindow::show_stopped_state);
    connect(list, &StationListWindow::reconnecting, control, &ControlWindow::show_playing_state);
    connect(list, &StationListWindow::hide_clicked, this, &MainWindow::toggle_list);
    connect(list, &StationListWindow::recorder_released, control, &ControlWindow::recording_ended);
    connect(list, &StationListWindow::stream_opened, equalizer_.get(), &EqualizerWindow::stream_opened);
    connect(equalizer_.get(), &EqualizerWindow::set_eq_band, list, &StationListWindow::set_eq_band);

    connect(settings_.get(), &SettingsWindow::opacity_changed, this, &MainWindow::apply_opacity_everywhere);

    connect(tray_, &TrayIcon::clicked, this, [this](int button) {
        if (button == 0)
            show_tray_balloon();
        else if (button == 1)
            tray_menu_->popup_at_pointer();
    });
    connect(tray_, &TrayIcon::double_clicked, this, [this](int button) {
        if (button == 0)
            toggle_windows();
    });
    connect(tray_menu_, &PopupMenu::item_chosen, this, &MainWindow::tray_menu_choice);
}

void MainWindow::route_update_and_counter()
{
    connect(this, &MainWindow::update_check_due, update_check_.get(), &UpdateCheck::check_now);
    connect(update_check_.get(), &UpdateCheck::update_found, this, &MainWindow::announce_update);
    // Every frame goes to the window, visible or not, so the picture is there when it opens.
    connect(counter_.get(), &UsageCounter::counter_image, about_.get(), &AboutWindow::set_counter_image);
    connect(about_.get(), &AboutWindow::counter_clicked, counter_.get(), &UsageCounter::request_counter);
    about_->show_counter(UsageCounter::configured());
    // Without a configured site the site items are shown, greyed, rather than doing nothing.
    const bool has_site = web_link(site_address()).isValid();
    tray_menu_->set_item_enabled(15, has_site);
    control_->main_menu()->set_item_enabled(3, has_site);
}

void MainWindow::route_desktop_controls()
{
    MprisService* mpris = mpris_.get();
    ControlWindow* control = control_.get();
    // What the desktop shows follows the list's notifications, as the control window does.
    auto publish_station = [mpris] { mpris->set_station(shared().link_station, shared().link_rec); };
    connect(list_.get(), &StationListWindow::playback_started, mpris, [mpris, publish_station] {
        publish_station();
        mpris->set_playing(true);
    });
    connect(list_.get(), &StationListWindow::playback_stopped, mpris, [mpris] { mpris->set_playing(false); });
    connect(list_.get(), &StationListWindow::stream_opened, mpris, publish_station);
    connect(player_.get(), &PlayerController::title_changed, mpris, &MprisService::set_title);
    connect(player_.get(), &PlayerController::title_parts_changed, mpris, &MprisService::set_title_parts);
    connect(control, &ControlWindow::volume_percent, mpris, &MprisService::set_volume_percent);

    // The desktop's requests act as the control window's own buttons would.
    connect(mpris, &MprisService::raise_requested, this, &MainWindow::raise_windows);
    connect(mpris, &MprisService::quit_requested, this, &MainWindow::exit_program);
    PlayerController* player = player_.get();
    connect(mpris, &MprisService::play_requested, control, [control, player] {
        if (player->paused())
            player->resume_playback();
        else if (!control->playing_look())
            control->click_play();
    });
    connect(mpris, &MprisService::pause_requested, player, &PlayerController::pause_playback);
    connect(mpris, &MprisService::previous_requested, player, [player, mpris] {
        if (const std::optional<qint64> at = player->go_to_title_start())
            mpris->announce_seek(*at);
    });
    connect(mpris, &MprisService::next_requested, player, [player, mpris] {
        if (const std::optional<qint64> at = player->go_live())
            mpris->announce_seek(*at);
    });
    connect(mpris, &MprisService::seek_requested, player, [player, mpris](qint64 offset_ms) {
        if (const std::optional<qint64> at = player->go_by(offset_ms))
            mpris->announce_seek(*at);
    });
    connect(mpris, &MprisService::position_requested, player, [player, mpris](qint64 position_ms) {
        if (const std::optional<qint64> at = player->go_to_position(position_ms))
            mpris->announce_seek(*at);
    });
    connect(player, &PlayerController::past_changed, mpris, [mpris, player] { mpris->set_past(player->past()); });
    // Desktops ask for the position when they draw it; it moves with every moment heard.
    mpris->set_position_source([player] { return player->past().position_ms; });
    connect(mpris, &MprisService::stop_requested, control, [control] {
        if (control->playing_look())
            control->click_stop();
    });
    // The face decides, not the stream: while a station connects, the stop button
    // is in front and a toggle stops the attempt. A station whose past is kept is
    // held instead, and goes on where it was held.
    connect(mpris, &MprisService::play_pause_requested, control, [control, player] {
        if (player->paused())
            player->resume_playback();
        else if (control->playing_look() && player->past().kept)
            player->pause_playback();
        else if (control->playing_look())
            control->click_stop();
        else
            control->click_play();
    });
    connect(mpris, &MprisService::volume_requested, control, &ControlWindow::set_volume_level);
}

void MainWindow::announce_update()
{
    if (shared().obnovlenie != 1)
        return;
    update_->show_update(update_check_->found());
    // A file named WAVE0 in the current folder stands in for the built-in sound.
    constexpr qint64 k_max_sound_bytes = 4 << 20;
    QFile custom(QStringLiteral("WAVE0"));
    QByteArray wav;
    if (custom.size() <= k_max_sound_bytes && custom.open(QIODevice::ReadOnly))
        wav = custom.readAll();
    if (wav.isEmpty())
        wav = skin::data_resource(QStringLiteral("WAVE0"));
    sound_->play(wav);
}

void MainWindow::apply_opacity_everywhere(int value)
{
    equalizer_->set_opacity(value);
    about_->set_opacity(value);
    update_->set_opacity(value);
    control_->apply_opacity(value);
    list_->set_opacity(value);
    list_->search_window()->set_opacity(value);
}

void MainWindow::toggle_windows()
{
    toggle_counter_ = 1 - toggle_counter_;
    // The list button's next use must show the list again after a hide.
    list_toggle_counter_ = toggle_counter_;
    if (toggle_counter_ == 1) {
        list_->close_list();
        if (tray_->tray_available())
            control_->close_window();
        else
            control_->showMinimized();
    } else {
        list_->show_list(1);
        bring_back_control();
    }
}

void MainWindow::bring_back_control()
{
    control_->show_normally();
}

void MainWindow::follow_control_state()
{
    if (tray_->tray_available() || !control_->isVisible())
        return;
    const bool minimised = control_->isMinimized();
    if (minimised == windows_away())
        return;
    toggle_counter_ = minimised ? 1 : 0;
    list_toggle_counter_ = toggle_counter_;
    if (minimised)
        list_->close_list();
    else
        list_->show_list(1);
}

void MainWindow::follow_tray_presence(bool available)
{
    if (!windows_away()) {
        control_->set_task_bar_entry(!available);
        return;
    }
    if (available) {
        // Minimised without a tray: now it goes where the tray's double click finds it.
        control_->close_window();
        control_->set_task_bar_entry(false);
    } else {
        // Hidden into a tray that went away: the task bar is the way back now.
        control_->set_task_bar_entry(true);
        control_->showMinimized();
    }
}

void MainWindow::announce_title(const QString& title)
{
    if (title.isEmpty() || !windows_away() || tray_->tray_available())
        return;
    tray_->show_balloon(station_balloon_text());
}

void MainWindow::toggle_list()
{
    list_toggle_counter_ = 1 - list_toggle_counter_;
    if (list_toggle_counter_ == 1)
        list_->close_list();
    else
        list_->show_list(1);
}

void MainWindow::show_windows()
{
    list_->show_list(1);
    bring_back_control();
}

void MainWindow::raise_windows()
{
    // During the logo the windows are on their way; showing them now would cut it short.
    if (!finished_)
        return;
    show_windows();
    for (QWidget* window : {static_cast<QWidget*>(list_.get()), static_cast<QWidget*>(control_.get())}) {
        window->raise();
        window->activateWindow();
    }
}

void MainWindow::tray_menu_choice(int item)
{
    const int volume = tray_volume_for_item(item, shared().volum_mis);
    if (volume >= 0) {
        control_->set_volume_level(volume);
        return;
    }
    switch (item) {
    // "Стоп" and "Плей" act as the control window's own buttons would: a user who
    // picks them expects the player to stop or to play, not only the button to change.
    case 1: control_->click_stop(); break;
    case 2: control_->click_play(); break;
    case 13: show_windows(); break;
    case 14: about_->show_about(1); break;
    case 15: open_web_site(); break;
    case 16: exit_program(); break;
    default: break;
    }
}

void MainWindow::main_menu_choice(int item)
{
    switch (item) {
    case 0: equalizer_->show_equalizer(); break;
    case 1: settings_->show_settings(1); break;
    case 2: about_->show_about(1); break;
    case 3: open_web_site(); break;
    case 4: exit_program(); break;
    default: break;
    }
}

void MainWindow::open_web_site()
{
    const QUrl site = web_link(site_address());
    if (site.isValid())
        QDesktopServices::openUrl(site);
}

QString MainWindow::station_balloon_text() const
{
    return fill_pattern(QStringLiteral("Станция: %1\r\nТрек на станции: %2"),
                        {cut_for_display(shared().link_station), cut_for_display(shared().trec_name)});
}

void MainWindow::show_tray_balloon()
{
    raise();
    tray_->show_balloon(station_balloon_text());
}

void MainWindow::start()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    settings_->load_settings();
    // Only now is it known whether the list may follow the control window.
    WindowSticking::keep_on_screen();
    if (WindowSticking::list_is_stuck())
        list_->fit_below(WindowSticking::k_stick_offset);
    WindowSticking::save_position(control_.get(), keys::k_control_left, keys::k_control_top);
    WindowSticking::save_position(list_.get(), keys::k_list_left, keys::k_list_top);
    WindowSticking::flush_positions();
    const bool logo = shared().logo_true == 1;
    if (logo) {
        logo_counter_ = 0;
        progress_->set_value(0);
        logo_timer_.start();
    } else {
        finish_start_up();
    }
    player_->init_output(shared().frez.toInt());
    counter_->request_counter();
    tray_->add_to_tray();
    if (mpris_->connect_to_session_bus())
        mpris_->set_art_url(program_icon_url());
    // The logo shows once everything above is done, as the event loop starts.
    if (logo) {
        centre_on_screen();
        show();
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
    list_->show_list(1);
    control_->show();
    hide();
    log_step("windows shown");
    skin::release_decoded_ahead();
    settle_timer_.start();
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
    if (ending_)
        return;
    ending_ = true;
    tray_->remove_from_tray();
    close();
}

void MainWindow::save_for_exit()
{
    WindowSticking::flush_positions();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    save_for_exit();
    event->accept();
    QCoreApplication::quit();
}
