#pragma once

#include "catalogue/prompter.h"
#include "catalogue/station_list_window.h"
#include "catalogue/station_rows_model.h"
#include "catalogue/station_table.h"
#include "test_support.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <deque>
#include <memory>

// Answers message boxes without a modal loop and keeps what they said.
class FakePrompter : public Prompter {
public:
    FakePrompter() : previous_(Prompter::set_current(this)) {}
    ~FakePrompter() override { Prompter::set_current(previous_); }

    struct Shown {
        QString caption;
        QString text;
        bool question = false;
    };

    void inform(QWidget*, const QString& caption, const QString& text) override
    {
        shown.push_back({caption, text, false});
    }
    bool ask_yes_no(QWidget*, const QString& caption, const QString& text) override
    {
        shown.push_back({caption, text, true});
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

// Stands in for the player controller: the same slots and signals, and a note of
// what each open saw in the shared values.
class FakePlayer : public QObject {
    Q_OBJECT
public:
    struct Open {
        QString link_url;
        QString link_station;
        QString link_url_end;
    };
    std::vector<Open> opens;
    std::vector<int> volumes;
    std::vector<QString> bands;
    int stops = 0;

public slots:
    void open_station() { opens.push_back({shared().link_url, shared().link_station, shared().link_url_end}); }
    void set_volume_percent(int percent) { volumes.push_back(percent); }
    void stop_playback() { ++stops; }
    void set_eq_band(const QString& text) { bands.push_back(text); }

signals:
    void track_changed_while_recording();
    void volume_level(int percent);
    void playback_started();
    void playback_stopped();
    void stream_opened();
};

inline QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A catalogue file of records given as UTF-8 lines.
inline QByteArray catalogue_bytes(std::initializer_list<const char*> records)
{
    QByteArray bytes;
    for (const char* r : records)
        bytes += cp1251(r) + "\r\n";
    return bytes;
}

inline QStringList table_rows(const StationListWindow& window)
{
    QStringList rows;
    for (int i = 0; i < window.rows()->rowCount(); ++i)
        rows.append(window.rows()->row_text(i));
    return rows;
}

inline QPoint row_centre(const StationListWindow& window, int row)
{
    return window.table()->visualRect(window.rows()->index(row, 0)).center();
}

inline int row_of(const StationListWindow& window, const QString& first_cell)
{
    for (int i = 0; i < window.rows()->rowCount(); ++i) {
        if (window.rows()->cell(i, 0) == first_cell)
            return i;
    }
    return -1;
}
