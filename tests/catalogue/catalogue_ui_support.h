/*
 * Replaces what surrounds the station list with objects that take notes: message boxes, sound
 * output and playlist fetching. FakePrompter is the current prompter for as long as it lives and
 * answers from a queue. FakePlayer is a real PlayerController over a NotingEngine, whose
 * free_stream hook copies the shared link values at the moment a connection begins. The inline
 * helpers build catalogue bytes, read the table's rows as text and find the point to click for a
 * row.
 */
#pragma once

#include "catalogue/prompter.h"
#include "playback/audio_engine.h"
#include "playback/player_controller.h"
#include "playback/playlist_fetcher.h"
#include "catalogue/station_list_window.h"
#include "catalogue/station_rows_model.h"
#include "catalogue/station_table.h"
#include "test_support.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

// Answers message boxes without a modal loop and keeps what they said.
class FakePrompter : public Prompter {
public:
    // set_current hands back the prompter it replaces, and the destructor puts that one back, so
    // nested fakes have to end in the reverse order of their creation.
    FakePrompter() : previous_(Prompter::set_current(this)) {}
    ~FakePrompter() override { Prompter::set_current(previous_); }

    struct Shown {
        QString caption;
        QString text;
        bool question = false;
        Sign sign = Sign::none;
    };

    void inform(QWidget*, const QString& caption, const QString& text) override
    {
        shown.push_back({caption, text, false});
    }
    bool ask_yes_no(QWidget*, const QString& caption, const QString& text, Sign sign) override
    {
        shown.push_back({caption, text, true, sign});
        // With the queue empty the reply is no: after answers = {true}, the first question gets
        // yes and the second gets no.
        const bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;

private:
    Prompter* previous_;
};

// An engine without sound that notes what the player controller asks of it. The
// controller lets the stream go right before every connection: `frees` counts them.
class NotingEngine : public AudioEngine {
public:
    void init_output(int) override {}
    void open_url(const QString&, std::uint64_t) override {}
    void free_stream() override
    {
        // Counted before the hook runs, so a hook that reads `frees` finds this call included.
        ++frees;
        if (on_free)
            on_free();
    }
    void abandon_before(std::uint64_t) override {}
    // Noted as a whole percentage, so a test compares integers: 0.35 becomes 35 whatever the
    // float's last digits are.
    void set_volume(float volume) override { volumes.push_back(qRound(volume * 100)); }
    bool read_spectrum(float*) override { return false; }
    StreamHandle stream_handle() const override { return 1; }
    FilterHandle add_peaking_filter(StreamHandle) override { return 1; }
    bool set_peaking_filter(FilterHandle, float centre, float, float gain) override
    {
        // The gain is written before the centre, the reverse of the parameter order: centre 1000
        // with gain 5 is noted as "5|1000".
        bands.push_back(QStringLiteral("%1|%2").arg(qRound(gain)).arg(qRound(centre)));
        return true;
    }
    void remove_filter(StreamHandle, FilterHandle) override {}

    std::function<void()> on_free;
    std::atomic<int> frees{0};
    std::vector<int> volumes;
    std::vector<QString> bands;
    int stops = 0;

protected:
    void play_stream() override {}
    void stop_stream() override { ++stops; }
    QStringList current_meta_tags() const override { return {}; }
};

class NoPlaylists : public PlaylistFetcher {
public:
    // Done is dropped without a call, so a fetch begun here never completes.
    void fetch(const QString&, Done) override {}
    void cancel_all() override {}
};

// Has to be the first base of FakePlayer: bases are constructed in the order they are listed, so
// `noting` already exists when it is passed to PlayerController's constructor. As a member of
// FakePlayer it would be built too late.
struct FakePlayerEngine {
    std::shared_ptr<NotingEngine> noting = std::make_shared<NotingEngine>();
};

// The real player controller over an engine that only takes notes: every
// connection it starts is noted with what it saw in the shared values.
class FakePlayer : private FakePlayerEngine, public PlayerController {
public:
    struct Open {
        QString link_url;
        QString link_station;
        QString link_url_end;
    };

    FakePlayer() : PlayerController(noting, std::make_unique<NoPlaylists>())
    {
        // Set once the controller is built, so `opens` holds only streams let go after
        // construction. The values are copied because the shared ones change with the next
        // station.
        noting->on_free = [this] { opens.push_back({shared().link_url, shared().link_station, shared().link_url_end}); };
    }

    std::vector<Open> opens;
    const std::vector<int>& volumes() const { return noting->volumes; }
    const std::vector<QString>& bands() const { return noting->bands; }
    int stops() const { return noting->stops; }
};

inline QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A catalogue file of records given as UTF-8 lines.
inline QByteArray catalogue_bytes(std::initializer_list<const char*> records)
{
    QByteArray bytes;
    // Each record gets its own CR LF, the last one too, which is the form a saved catalogue has.
    for (const char* r : records)
        bytes += cp1251(r) + "\r\n";
    return bytes;
}

inline QStringList table_rows(const StationListWindow& window)
{
    QStringList rows;
    // Rows are read from the model, not from what is painted, so those scrolled out of view are
    // included.
    for (int i = 0; i < window.rows()->rowCount(); ++i)
        rows.append(window.rows()->row_text(i));
    return rows;
}

inline QPoint row_centre(const StationListWindow& window, int row)
{
    // The point is in the viewport's coordinates, so mouse events have to be sent to
    // table()->viewport() and not to the table. It lies in the first column.
    return window.table()->visualRect(window.rows()->index(row, 0)).center();
}

inline int row_of(const StationListWindow& window, const QString& first_cell)
{
    // The comparison is exact, case included; of several equal names the topmost row is returned,
    // and -1 means that no row has it.
    for (int i = 0; i < window.rows()->rowCount(); ++i) {
        if (window.rows()->cell(i, 0) == first_cell)
            return i;
    }
    return -1;
}
