#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The nine band positions, the working file that keeps them and the named presets
// beside it. Every change leaves as a set_eq_band text for the player's bands.
// UI thread only.
//
// Files: data/equalizer/ in the data folder; the working file Default.ini and one
// <name>.ini per preset, each a Windows-1251 INI with the section "Equalizer" and
// the keys "1" … "9" holding positions 0 … 30.
class EqualizerState : public QObject {
    Q_OBJECT
public:
    static constexpr int k_band_count = 9;
    static constexpr int k_flat_position = 15; // 0 dB
    static constexpr int k_max_position = 30;  // +15 dB; 0 is −15 dB
    static constexpr const char* k_header_entry = "Преднастройки";
    static constexpr const char* k_working_file_name = "Default.ini";

    // The questions and messages the operations need a user for; unset ones are
    // answered No and shown to nobody.
    struct Prompts {
        std::function<bool(const QString& caption, const QString& text)> ask_yes_no;
        std::function<void(const QString& caption, const QString& text)> inform;
    };

    explicit EqualizerState(QObject* parent = nullptr);

    void set_prompts(Prompts prompts) { prompts_ = std::move(prompts); }

    // Bands are numbered 0 … 8 here; the files number them from 1.
    const std::array<int, k_band_count>& positions() const { return positions_; }
    // The preset box's entries: the header first, then the preset names sorted.
    const QStringList& entries() const { return entries_; }

    // data/equalizer/ in the data folder, with a trailing separator.
    static QString folder();
    static QString working_file();
    // Where a new preset of that name is written.
    static QString preset_file(const QString& name);

    // Writes every position into the file in def_equlizer and sends it.
    void store_bands();
    // A slider was moved or reset: shown, written and sent.
    void set_position(int band, int position);
    void refresh_presets();
    // An entry of the preset box was picked: its positions become the working ones.
    // The header entry sets every band flat.
    void choose_preset(int entry);
    // Saves the current positions under `name`, asking before it replaces a listed
    // preset. False when nothing was saved (refused name, No, or a failed write).
    bool save_preset(const QString& name);
    // Moves the listed preset `name` to the trash; a name not listed does nothing.
    bool delete_preset(const QString& name);
    // The working file's positions onto the current stream: at start and whenever
    // a new stream opened. A failed write goes to the settings' once-per-run report
    // rather than to a box of its own.
    void reapply();

    // Why `name` cannot name a preset file (the second line of the message), or
    // nothing when it can.
    static std::optional<QString> refused_name_reason(const QString& name);

    // "-4|1000": the set_eq_band text of a band at a position.
    static QString band_text(int band, int position);

signals:
    void position_changed(int band, int position);
    void set_eq_band(const QString& text);
    // The entries were rebuilt.
    void presets_changed();

private:
    // The per-band chain of every operation; false when the file was not written.
    bool apply_position(int band, int position);
    // The listed preset's own file (its ".ini" in any case), or a new one's.
    QString listed_file(const QString& name) const;
    void store_bands_in_order();
    void tell_write_failures();

    Prompts prompts_;
    std::array<int, k_band_count> positions_;
    QStringList entries_;
    // Listed name -> file name in the folder.
    QHash<QString, QString> preset_files_;
    // A file that could not be written during the current operation, and whether
    // the user was told since the last write that worked (a drag would tell again
    // at every move otherwise).
    QString failed_file_;
    bool failure_told_ = false;
};
