#include "shell/options_model.h"

#include "app/shared_values.h"
#include "core/numbers.h"
#include "shell/settings_file.h"

#include <algorithm>

namespace {

// A yes/no option as stored: read as a real number, rounded, 0 = off. An empty
// text (a missing key) takes the default.
bool read_switch(const SettingKey& key, bool default_on)
{
    const QString text = SettingsFile::read_text(key);
    if (text.isEmpty())
        return default_on;
    return round_half_even(parse_real_lenient(text)) != 0;
}

} // namespace

OptionsModel::OptionsModel(QObject* parent) : QObject(parent) {}

void OptionsModel::store_switch(const SettingKey& key, bool on, bool& field, int& published)
{
    field = on;
    SettingsFile::write_text(key, on ? QStringLiteral("1") : QStringLiteral("0"));
    published = on ? 1 : 0;
}

const QStringList& OptionsModel::sample_rates()
{
    static const QStringList rates{QStringLiteral("22000"), QStringLiteral("44100")};
    return rates;
}

void OptionsModel::load_settings()
{
    set_logo_show(read_switch(keys::k_logo_show, true));
    set_list_sticking(read_switch(keys::k_list_sticking, true));
    set_check_updates(read_switch(keys::k_check_updates, true));
    // A damaged value must not leave the windows invisible: outside the range the
    // settings window can produce, the nearest end of the range is taken, and the
    // file gets the number in use.
    set_opacity(SettingsFile::read_bounded(keys::k_opacity, k_min_opacity, k_max_opacity).value_or(k_default_opacity));
    {
        const QString stored = SettingsFile::read_text(keys::k_sample_rate);
        int index = stored.isEmpty() ? 1 : parse_int_lenient(stored);
        // An index outside the list would leave the output without a rate, so no
        // station could ever play: fall back to the default rate.
        if (index < 0 || index >= sample_rates().size())
            index = 1;
        set_sample_rate_index(index);
    }
    {
        QString folder = SettingsFile::read_text(keys::k_rec_folder);
        if (folder.isEmpty())
            folder = shared().begin_link + QStringLiteral("records/");
        set_rec_folder(folder);
    }
    set_split_tracks(read_switch(keys::k_split_tracks, true));
    set_open_folder_after_recording(read_switch(keys::k_open_folder_rec, true));
    set_record_from_start(read_switch(keys::k_record_from_start, true));
}

void OptionsModel::set_logo_show(bool on)
{
    store_switch(keys::k_logo_show, on, logo_show_, shared().logo_true);
    emit logo_show_changed(on);
}

void OptionsModel::set_list_sticking(bool on)
{
    store_switch(keys::k_list_sticking, on, list_sticking_, shared().pril_spis);
    emit list_sticking_changed(on);
}

void OptionsModel::set_check_updates(bool on)
{
    store_switch(keys::k_check_updates, on, check_updates_, shared().obnovlenie);
    emit check_updates_changed(on);
}

void OptionsModel::set_sample_rate_index(int index)
{
    if (index < 0 || index >= sample_rates().size())
        return;
    sample_rate_index_ = index;
    SettingsFile::write_text(keys::k_sample_rate, QString::number(index));
    shared().frez = sample_rates()[index];
    emit sample_rate_index_changed(index);
}

void OptionsModel::set_rec_folder(const QString& folder)
{
    rec_folder_ = folder;
    SettingsFile::write_text(keys::k_rec_folder, folder);
    shared().folder_rec = folder;
    emit rec_folder_changed(folder);
}

void OptionsModel::set_split_tracks(bool on)
{
    store_switch(keys::k_split_tracks, on, split_tracks_, shared().delit_trek);
    emit split_tracks_changed(on);
}

void OptionsModel::set_open_folder_after_recording(bool on)
{
    store_switch(keys::k_open_folder_rec, on, open_folder_after_, shared().open_folder);
    emit open_folder_after_recording_changed(on);
}

void OptionsModel::set_record_from_start(bool on)
{
    store_switch(keys::k_record_from_start, on, record_from_start_, shared().zapis_s_nachala);
    emit record_from_start_changed(on);
}

void OptionsModel::set_opacity(int value)
{
    opacity_ = value;
    SettingsFile::write_text(keys::k_opacity, QString::number(value));
    shared().prozrachnost = value;
    emit opacity_changed(value);
}

void OptionsModel::opacity_more()
{
    set_opacity(std::min(opacity_ + 2, k_max_opacity));
}

void OptionsModel::opacity_less()
{
    set_opacity(std::max(opacity_ - 2, k_min_opacity));
}

void OptionsModel::opacity_from_bar(int x, int width)
{
    if (width <= 0)
        return;
    const int value = round_half_even(static_cast<double>(x) / width * 255 + 5);
    // The pointer alone never reaches the ends: 50 and 255 come from the buttons.
    if (value < k_min_opacity || value >= k_max_opacity)
        return;
    set_opacity(value);
}
