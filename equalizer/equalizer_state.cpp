#include "equalizer/equalizer_state.h"

#include "app/app_paths.h"
#include "app/shared_values.h"
#include "core/catalogue_sort.h"
#include "core/numbers.h"
#include "core/text_format.h"
#include "equalizer/eq_band.h"
#include "platform/codepage.h"
#include "platform/trash.h"
#include "shell/settings_file.h"
#include "shell/settings_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString k_caption = QStringLiteral("Ondari");
const QString k_overwrite_caption = QStringLiteral("Ошибка");
const QString k_overwrite_question = QStringLiteral("Такое имя уже есть!\r\nПерезаписать?");
const QString k_refused_name = QStringLiteral("Недопустимое имя!\r\n%1");
const QString k_write_failed = QStringLiteral("Не удалось сохранить файл!\r\n%1");
const QString k_trash_failed = QStringLiteral("Не удалось удалить файл!\r\n%1");

// A new file gets its keys in this order: the bands are stored in it, and the
// profile functions put each new key at the end.
constexpr std::array<int, EqualizerState::k_band_count> k_store_order{0, 2, 3, 4, 5, 6, 7, 8, 1};

QString section()
{
    return QString::fromUtf8(keys::k_equalizer_section);
}

QString band_key(int band)
{
    return QString::number(band + 1);
}

// Only a key that is missing (or empty) is the middle: a stored 0 is the bottom.
int read_position(const QString& file, int band)
{
    const QString text = SettingsFile::read_text(file, section(), band_key(band));
    if (text.trimmed().isEmpty())
        return EqualizerState::k_flat_position;
    return std::clamp(parse_int_lenient(text), 0, EqualizerState::k_max_position);
}

QString header()
{
    return QString::fromUtf8(EqualizerState::k_header_entry);
}

} // namespace

EqualizerState::EqualizerState(QObject* parent) : QObject(parent)
{
    positions_.fill(k_flat_position);
    entries_ << header();
}

QString EqualizerState::folder()
{
    const QString base = shared().begin_link.isEmpty() ? data_folder() : shared().begin_link;
    return base + QStringLiteral("data/equalizer/");
}

QString EqualizerState::working_file()
{
    return folder() + QString::fromUtf8(k_working_file_name);
}

QString EqualizerState::preset_file(const QString& name)
{
    return folder() + name + QStringLiteral(".ini");
}

std::optional<QString> EqualizerState::refused_name_reason(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Введите имя.");
    if (name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("Имя не может содержать / и \\ или быть \".\" и \"..\".");
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        return QStringLiteral("В имени есть управляющие знаки.");
    if (!cp1251_can_encode(name))
        return QStringLiteral("В имени есть знаки, которых нет в кодировке Windows-1251.");
    // The working file and the box's header are not presets; a preset under either
    // name would be hidden or mistaken for the header.
    if (name.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0 || name == header())
        return QStringLiteral("Это имя занято программой.");
    return std::nullopt;
}

QString EqualizerState::band_text(int band, int position)
{
    return fill_pattern(QStringLiteral("%1|%2"),
                        {QString::number(position - k_flat_position),
                         QString::number(eq_band_centres[static_cast<std::size_t>(band)])});
}

bool EqualizerState::apply_position(int band, int position)
{
    positions_[static_cast<std::size_t>(band)] = position;
    emit position_changed(band, position);
    // The sound changes first: a slow or failing disk never holds it up.
    emit set_eq_band(band_text(band, position));
    const QString& file = shared().def_equlizer;
    const bool written = SettingsFile::write_integer(file, section(), band_key(band), position);
    // A value the file already holds is not written at all, so only a write in an
    // action that failed nowhere shows that the disk took writes again.
    if (!written)
        failed_file_ = file;
    else if (failed_file_.isEmpty())
        failure_told_ = false;
    return written;
}

void EqualizerState::tell_write_failures()
{
    if (failed_file_.isEmpty())
        return;
    const QString file = std::exchange(failed_file_, QString());
    if (failure_told_)
        return;
    failure_told_ = true;
    if (prompts_.inform)
        prompts_.inform(k_caption, fill_pattern(k_write_failed, {QDir::toNativeSeparators(file)}));
}

void EqualizerState::store_bands_in_order()
{
    for (const int band : k_store_order)
        apply_position(band, positions_[static_cast<std::size_t>(band)]);
}

void EqualizerState::store_bands()
{
    store_bands_in_order();
    tell_write_failures();
}

void EqualizerState::set_position(int band, int position)
{
    if (band < 0 || band >= k_band_count)
        return;
    apply_position(band, std::clamp(position, 0, k_max_position));
    tell_write_failures();
}

void EqualizerState::refresh_presets()
{
    // A preset is a file of the folder itself, whatever the case of its ".ini": what
    // is listed can be loaded, saved over and deleted under the same name. Links are
    // not offered, nor what lies in subfolders: a preset must be ours to write.
    preset_files_.clear();
    QStringList names;
    const QFileInfoList files = QDir(folder()).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!file.isFile() || file.isSymLink() || !file.fileName().endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
            continue;
        const QString name = file.fileName().chopped(4);
        // A file no preset name could have written (from elsewhere) is not offered:
        // it could neither be loaded nor saved again under that name.
        if (refused_name_reason(name))
            continue;
        // "X.ini" and "X.INI" side by side are one name: the one we would write wins.
        if (const auto known = preset_files_.constFind(name); known != preset_files_.cend()) {
            if (file.fileName().endsWith(QStringLiteral(".ini")))
                preset_files_[name] = file.fileName();
            continue;
        }
        preset_files_.insert(name, file.fileName());
        names << name;
    }
    // The file system returns names in no particular order.
    catalogue_sort(names);
    entries_ = QStringList{header()} + names;
    emit presets_changed();
}

QString EqualizerState::listed_file(const QString& name) const
{
    const auto it = preset_files_.constFind(name);
    return it == preset_files_.cend() ? preset_file(name) : folder() + *it;
}

void EqualizerState::choose_preset(int entry)
{
    shared().def_equlizer = working_file();
    if (entry <= 0 || entry >= entries_.size()) {
        // The header is no preset: it stands for all bands flat, and names no file.
        positions_.fill(k_flat_position);
        store_bands();
        return;
    }
    // Loading only reads the preset; its positions then become the working ones.
    const QString file = listed_file(entries_[entry]);
    for (int band = 0; band < k_band_count; ++band)
        positions_[static_cast<std::size_t>(band)] = read_position(file, band);
    store_bands();
}

bool EqualizerState::save_preset(const QString& name)
{
    if (const auto reason = refused_name_reason(name)) {
        if (prompts_.inform)
            prompts_.inform(k_caption, fill_pattern(k_refused_name, {*reason}));
        return false;
    }
    if (entries_.contains(name)) {
        if (!prompts_.ask_yes_no || !prompts_.ask_yes_no(k_overwrite_caption, k_overwrite_question))
            return false;
    }
    QDir().mkpath(folder());
    shared().def_equlizer = listed_file(name);
    store_bands_in_order();
    const bool saved = failed_file_.isEmpty();
    tell_write_failures();
    shared().def_equlizer = working_file();
    refresh_presets();
    store_bands();
    return saved;
}

bool EqualizerState::delete_preset(const QString& name)
{
    const qsizetype entry = entries_.indexOf(name);
    if (entry <= 0)
        return false;
    const QString file = listed_file(name);
    if (QFileInfo::exists(file) && !move_to_trash(file)) {
        if (prompts_.inform)
            prompts_.inform(k_caption, fill_pattern(k_trash_failed, {QDir::toNativeSeparators(file)}));
    }
    if (QFileInfo::exists(file))
        return false;
    refresh_presets();
    return true;
}

void EqualizerState::reapply()
{
    QDir().mkpath(folder());
    shared().def_equlizer = working_file();
    refresh_presets();
    const QString file = shared().def_equlizer;
    for (int band = 0; band < k_band_count; ++band)
        apply_position(band, read_position(file, band));
    // Nobody asked for this write: it comes with every start and every station. A
    // folder that takes no writes is told once per run, together with the settings.
    if (!failed_file_.isEmpty())
        SettingsFile::report_write_failure(std::exchange(failed_file_, QString()));
}
