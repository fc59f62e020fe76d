#include "playback/player_controller.h"

#include "app/shared_values.h"
#include "catalogue/last_station.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/text_format.h"
#include "playback/audio_engine.h"
#include "playback/engine_error_texts.h"
#include "playback/playlist_fetcher.h"
#include "playback/stream_title.h"
#include "shell/settings_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// How far behind the live edge, as "−02:13".
QString format_behind(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("\u2212%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Waits, then opens one URL; a worker cancelled while it waits never connects.
class ConnectionWorker {
public:
    ConnectionWorker(std::shared_ptr<AudioEngine> engine, QString url, std::uint64_t generation, int delay_ms)
        : thread_([this, engine = std::move(engine), url = std::move(url), generation, delay_ms] {
            run(*engine, url, generation, delay_ms);
        })
    {
    }

    ~ConnectionWorker()
    {
        cancel();
        thread_.join();
    }

    void cancel()
    {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
    }

    bool finished() const { return finished_.load(); }

private:
    // Worker thread.
    void run(AudioEngine& engine, const QString& url, std::uint64_t generation, int delay_ms)
    {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return cancelled_; })) {
                finished_ = true;
                return;
            }
        }
        // A cancel that lands from here on is the engine's to honour: the controller
        // abandons this generation there before it starts the next worker.
        engine.open_url(url, generation);
        finished_ = true;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false; // guarded by mutex_
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

PlayerController::PlayerController(std::shared_ptr<AudioEngine> engine, std::unique_ptr<PlaylistFetcher> fetcher,
                                   QObject* parent)
    : QObject(parent)
    , engine_(std::move(engine))
    , fetcher_(std::move(fetcher))
    , resolver_(
          *fetcher_, [this](const QString& url) { start_connection(url); },
          [this](int code) {
              // Nothing was connected for this choice: the station's failure is told
              // as a failed connection would be.
              connecting_ = false;
              shared().status = engine_error_text(code);
              emit playback_stopped();
          })
{
    bands_.reserve(eq_band_centres.size());
    for (const int centre : eq_band_centres)
        bands_.emplace_back(*engine_, centre);

    // Notifications raised on a worker arrive queued, the others at once.
    connect(engine_.get(), &AudioEngine::status_text, this, &PlayerController::on_status_text);
    connect(engine_.get(), &AudioEngine::opened, this, &PlayerController::on_opened);
    connect(engine_.get(), &AudioEngine::open_failed, this, &PlayerController::on_open_failed);
    connect(engine_.get(), &AudioEngine::meta_changed, this, &PlayerController::on_meta_changed);
    connect(engine_.get(), &AudioEngine::playing, this, &PlayerController::on_playing);
    connect(engine_.get(), &AudioEngine::stopped, this, &PlayerController::on_stopped);
    connect(engine_.get(), &AudioEngine::meta_tag, this, &PlayerController::on_meta_tag);
    connect(engine_.get(), &AudioEngine::stream_freed, this, &PlayerController::on_stream_freed);
    connect(engine_.get(), &AudioEngine::stream_ended, this, &PlayerController::on_stream_ended);

    restore_timer_.setSingleShot(true);
    restore_timer_.setInterval(k_restore_delay_ms);
    connect(&restore_timer_, &QTimer::timeout, this, &PlayerController::restore_volume);
    restore_timer_.start();

    reconnect_timer_.setSingleShot(true);
    connect(&reconnect_timer_, &QTimer::timeout, this, &PlayerController::reconnect);

    past_timer_.setInterval(1000);
    connect(&past_timer_, &QTimer::timeout, this, &PlayerController::show_past);
}

PlayerController::~PlayerController()
{
    fetcher_->cancel_all();
    // At exit a worker may be inside open_url: abandoning every generation makes it
    // return at once, so the joins below are short.
    engine_->abandon_before(UINT64_MAX);
    worker_.reset();
    retired_.clear();
    disconnect(engine_.get(), nullptr, this, nullptr);
}

void PlayerController::set_reconnect_timing(const ReconnectTiming& timing)
{
    timing_ = timing;
    reconnect_wait_ms_ = timing_.first_ms;
}

int PlayerController::pending_reconnect_ms() const
{
    return reconnect_timer_.isActive() ? reconnect_timer_.interval() : 0;
}

void PlayerController::init_output(int frequency)
{
    engine_->init_output(frequency);
}

bool PlayerController::read_spectrum(float* bins)
{
    return engine_->read_spectrum(bins);
}

void PlayerController::open_station()
{
    leave_past();
    reconnect_timer_.stop();
    reconnecting_ = false;
    reconnect_wait_ms_ = timing_.first_ms;
    qCInfo(log_player) << "station" << shared().link_station << shared().link_url;
    log_step("station chosen");
    connecting_ = true;
    shared().status = fill_pattern(QStringLiteral("Подключаюсь к %1"), {shared().link_station});
    resolver_.resolve_link();
    // Written before a playlist download completes.
    SettingsFile::write_text(keys::k_last_station,
                             compose_last_station(shared().folder_open, shared().link_station, shared().link_url_end));
}

void PlayerController::start_connection(const QString& url)
{
    connection_text_ = url;
    connecting_ = true;
    // The first line is what plays unless it is dead; the engine names the link that
    // plays once it does.
    shared().link_rec = url.section(u'\n', 0, 0);
    engine_->free_stream();
    supersede_worker();
    // Only a choice that follows another closely waits: of a quick run of clicks,
    // the first and the last connect.
    const bool hurried = last_request_.isValid() && last_request_.elapsed() < k_connection_delay_ms;
    last_request_.start();
    worker_ = std::make_unique<ConnectionWorker>(engine_, url, generation_, hurried ? k_connection_delay_ms : 0);
}

void PlayerController::supersede_worker()
{
    ++generation_;
    engine_->abandon_before(generation_);
    reap_workers();
    if (worker_) {
        worker_->cancel();
        retired_.push_back(std::move(worker_));
    }
}

void PlayerController::cancel_connection()
{
    connecting_ = false;
    resolver_.cancel();
    supersede_worker();
}

void PlayerController::schedule_reconnect(const QString& why)
{
    // Only the play of the connection that just ended counts: a failed try after a
    // long play must not start the waits over again.
    if (playing_since_.isValid() && playing_since_.elapsed() >= timing_.steady_ms)
        reconnect_wait_ms_ = timing_.first_ms;
    playing_since_.invalidate();
    const int wait_ms = reconnect_wait_ms_;
    reconnect_wait_ms_ = std::min(reconnect_wait_ms_ * 2, timing_.last_ms);
    qCInfo(log_player) << "connecting again in" << wait_ms << "ms:" << connection_text_;
    reconnect_timer_.start(wait_ms);
    const QString seconds = QString::number((wait_ms + 999) / 1000);
    shared().status = why.isEmpty() ? fill_pattern(QStringLiteral("Повтор через %1 с"), {seconds})
                                    : fill_pattern(QStringLiteral("%1, повтор через %2 с"), {why, seconds});
    // The player is still on its way to play: Stop stays in reach and ends the wait.
    emit reconnecting();
}

void PlayerController::reconnect()
{
    reconnecting_ = true;
    shared().status = fill_pattern(QStringLiteral("Подключаюсь к %1"), {shared().link_station});
    start_connection(connection_text_);
}

void PlayerController::reap_workers()
{
    // Only workers that have ended are joined here: the UI thread never waits.
    std::erase_if(retired_, [](const std::unique_ptr<ConnectionWorker>& w) { return w->finished(); });
}

void PlayerController::set_volume_percent(int percent)
{
    volume_fraction_ = percent / 100.0;
    apply_volume();
}

void PlayerController::apply_volume()
{
    engine_->set_volume(static_cast<float>(*volume_fraction_));
    SettingsFile::write_text(keys::k_sound_volume, QString::number(*volume_fraction_));
}

void PlayerController::restore_volume()
{
    const QString text = SettingsFile::read_text(keys::k_sound_volume);
    // The ladder knows 0 to 100 percent; a damaged value read as it stands would
    // amplify the sound and be written back as it came.
    const int percent = text.isEmpty() ? 100 : std::clamp(round_half_even(parse_real_lenient(text) * 100.0), 0, 100);
    emit volume_level(percent);
    volume_fraction_ = percent / 100.0;
    apply_volume();
}

void PlayerController::stop_playback()
{
    leave_past();
    // Nothing may start playing after Stop: a connection still on its way is
    // dropped, and so is a planned reconnection. A stream that plays is only
    // stopped.
    reconnect_timer_.stop();
    reconnecting_ = false;
    if (connecting_)
        cancel_connection();
    engine_->stop();
}

void PlayerController::set_eq_band(const QString& text)
{
    if (const auto setting = parse_eq_band_text(text))
        bands_[static_cast<std::size_t>(setting->band)].apply(setting->gain);
}

void PlayerController::on_status_text(quint64 generation, const QString& text)
{
    if (generation == generation_)
        shared().status = text;
}

void PlayerController::on_opened(quint64 generation)
{
    if (generation != generation_)
        return;
    reap_workers();
    connecting_ = false;
    reconnecting_ = false;
    playing_since_.start();
    if (const QString url = engine_->stream_url(); !url.isEmpty())
        shared().link_rec = url;
    shared().trec_name.clear();
    title_.clear();
    emit title_changed(QString());
    engine_->read_meta_tags();
    // Our volume and the equalizer's bands go on the stream before it plays, so its
    // very first sample is heard as they say.
    if (!volume_restored_ || !volume_fraction_)
        restore_volume();
    else
        apply_volume();
    volume_restored_ = true;
    emit stream_opened();
    engine_->play();
    log_step("play");
}

void PlayerController::on_open_failed(quint64 generation, int code)
{
    if (generation != generation_)
        return;
    reap_workers();
    connecting_ = false;
    qCInfo(log_player) << "could not connect:" << connection_text_ << "- code" << code;
    if (reconnecting_) {
        schedule_reconnect(engine_error_text(code));
        return;
    }
    shared().status = engine_error_text(code);
    emit playback_stopped();
}

void PlayerController::on_stream_ended(quint64 generation, int code, bool whole_file)
{
    if (generation != generation_)
        return;
    leave_past();
    // A live station that falls silent is connected again until the listener stops
    // it or chooses another; meanwhile the status line says why and when. A link to
    // a file that was played through is done: playing it again would loop it.
    engine_->free_stream();
    if (!whole_file) {
        schedule_reconnect(engine_error_text(code));
        return;
    }
    shared().status = engine_error_text(code);
    emit playback_stopped();
}

void PlayerController::on_meta_changed(quint64 generation)
{
    if (generation != generation_)
        return;
    shared().trec_name.clear();
    title_.clear();
    emit title_changed(QString());
    engine_->read_meta_tags();
}

void PlayerController::on_playing()
{
    shared().status = fill_pattern(QStringLiteral("Станция-%1 (%2)"), {shared().link_station, title_});
    emit playback_started();
    emit past_changed();
}

void PlayerController::on_stopped()
{
    shared().status = QStringLiteral("Проигрывание остановлено");
    emit playback_stopped();
}

PastView PlayerController::past() const
{
    return engine_->past();
}

void PlayerController::pause_playback()
{
    if (paused_ || !engine_->past().kept)
        return;
    paused_ = true;
    engine_->pause_stream(true);
    qCInfo(log_player) << "paused";
    past_timer_.start();
    show_past();
}

void PlayerController::resume_playback()
{
    if (!paused_)
        return;
    paused_ = false;
    engine_->pause_stream(false);
    qCInfo(log_player) << "going on after a pause";
    show_past();
}

void PlayerController::toggle_pause()
{
    if (paused_)
        resume_playback();
    else
        pause_playback();
}

std::optional<qint64> PlayerController::go_to_title_start()
{
    return move_in_past(PastMove::title_start);
}

std::optional<qint64> PlayerController::go_live()
{
    return move_in_past(PastMove::live);
}

std::optional<qint64> PlayerController::go_to_position(qint64 position_ms)
{
    return move_in_past(PastMove::to_position, position_ms);
}

std::optional<qint64> PlayerController::go_by(qint64 offset_ms)
{
    const PastView past = engine_->past();
    if (!past.movable)
        return std::nullopt;
    return go_to_position(std::max<qint64>(0, past.position_ms + offset_ms));
}

std::optional<qint64> PlayerController::move_in_past(PastMove how, qint64 position_ms)
{
    const std::optional<qint64> at = engine_->move_in_past(how, position_ms);
    if (!at)
        return std::nullopt;
    qCInfo(log_player) << "playback moved within the past to" << *at << "ms";
    // Behind the live edge now, or perhaps back at it: the distance is shown anew.
    past_timer_.start();
    show_past();
    return at;
}

void PlayerController::show_past()
{
    const PastView past = engine_->past();
    // Within a second of the edge is live: the network's own jitter is no distance.
    const bool behind = past.behind_ms >= 1000;
    const QString playing = fill_pattern(QStringLiteral("Станция-%1 (%2)"), {shared().link_station, title_});
    if (paused_) {
        shared().status = fill_pattern(QStringLiteral("Пауза %1 %2"), {format_behind(past.behind_ms), playing});
    } else if (behind) {
        shared().status = fill_pattern(QStringLiteral("%1 %2"), {format_behind(past.behind_ms), playing});
    } else {
        shared().status = playing;
        past_timer_.stop();
    }
    emit past_changed();
}

void PlayerController::leave_past()
{
    paused_ = false;
    past_timer_.stop();
    emit past_changed();
}

void PlayerController::on_meta_tag(const QString& text)
{
    const std::optional<QString> title = title_from_tag(text);
    if (!title)
        return;
    title_ = flatten_title(*title);
    shared().trec_name = clean_title(title_);
    emit title_changed(title_);
    if (const std::optional<TitleParts> parts = title_parts_from_tag(text))
        emit title_parts_changed(title_, {flatten_title(parts->artist), flatten_title(parts->song)});
    if (shared().rec_aktiv != 0)
        emit track_changed_while_recording(title_);
    if (paused_ || past_timer_.isActive()) {
        show_past();
    } else {
        shared().status = fill_pattern(QStringLiteral("Станция-%1 (%2)"), {shared().link_station, title_});
        // The start of this title is kept from now on.
        emit past_changed();
    }
}

void PlayerController::on_stream_freed(quint32 stream)
{
    for (EqBand& band : bands_)
        band.on_stream_freed(stream);
}
