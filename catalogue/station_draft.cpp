#include "catalogue/station_draft.h"

#include "catalogue/catalogue_view.h"
#include "catalogue/station_catalogue.h"
#include "core/text_format.h"
#include "platform/codepage.h"

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString first_of(std::initializer_list<QString> refusals)
{
    // A braced list is evaluated in full, so all refusals are already computed here; their order
    // decides only which one the user sees.
    for (const QString& r : refusals) {
        if (!r.isEmpty())
            return r;
    }
    return {};
}

// One record is one line.
QString line_break_refusal(const char* caption, const QString& value)
{
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n')
            return fill_pattern(text("Поле \"%1\" не может содержать перенос строки."), {text(caption)});
    }
    return {};
}

// A link's label and address must be Windows-1251 themselves: a reference written
// for a missing character holds an "&", where the original platform splits the label
// from the address.
QString code_page_refusal(const char* caption, const QString& value)
{
    if (!cp1251_can_encode(value)) {
        for (qsizetype i = 0; i < value.size(); ++i) {
            // A surrogate pair is one character to the user.
            const qsizetype n = (value[i].isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
            const QString one = value.mid(i, n);
            if (!cp1251_can_encode(one)) {
                return fill_pattern(text("Поле \"%1\" содержит символ \"%2\", который нельзя сохранить "
                                         "в списке станций."),
                                    {text(caption), one});
            }
            i += n - 1;
        }
    }
    return {};
}

QString common_refusal(const char* caption, const QString& value)
{
    return first_of({line_break_refusal(caption, value), code_page_refusal(caption, value)});
}

QString forbidden_character(const char* caption, const QString& value, const QString& characters)
{
    // The characters are a set, not a sequence: each is looked for on its own, and the first of
    // the set that occurs is named, wherever it stands in the value.
    for (const QChar c : characters) {
        if (value.contains(c))
            return fill_pattern(text("Поле \"%1\" не может содержать символ \"%2\"."), {text(caption), QString(c)});
    }
    return {};
}

// A marker inside a group or a name would move the record's fields.
QString marker_refusal(const char* caption, const QString& value)
{
    // Just the exact texts "<1>" to "<6>" are refused; a lone "<" or a "<7>" passes here.
    for (int k = 1; k <= 6; ++k) {
        const QString marker = QStringLiteral("<%1>").arg(k);
        if (value.contains(marker))
            return fill_pattern(text("Поле \"%1\" не может содержать \"%2\": такими метками в списке станций "
                                     "разделяются поля записи."),
                                {text(caption), marker});
    }
    return {};
}

} // namespace

void StationDraft::set_links_from_field(const QString& links_field)
{
    // Old entries go first, so the links of two stations never mix. The brackets are put back
    // around each block so that links_field can simply join the entries.
    links_.clear();
    for (const QString& block : link_blocks(links_field))
        links_.append(u'<' + block + u'>');
}

QString StationDraft::add_link(const QString& label, const QString& url)
{
    const QString refusal = first_of({label_refusal(label), url_refusal(url)});
    if (refusal.isEmpty())
        links_.append(u'<' + label + u'&' + url + u'>');
    return refusal;
}

void StationDraft::remove_link(int index)
{
    if (index >= 0 && index < links_.size())
        links_.removeAt(index);
}

QString StationDraft::group_refusal(const QString& group)
{
    // The folder row and the last station's setting are split at "|", so a group
    // holding one could never be opened again.
    // Names of any script are kept (as references where the code page lacks them).
    return first_of({line_break_refusal(k_group_caption, group), marker_refusal(k_group_caption, group),
                     forbidden_character(k_group_caption, group, QStringLiteral("|"))});
}

QString StationDraft::name_refusal(const QString& name)
{
    QString refusal = first_of({line_break_refusal(k_name_caption, name), marker_refusal(k_name_caption, name),
                                forbidden_character(k_name_caption, name, QStringLiteral("|"))});
    if (refusal.isEmpty() && name == text(CatalogueView::k_back_cell)) {
        refusal = fill_pattern(text("Станцию нельзя назвать \"%1\": так называется строка возврата из папки."),
                               {name});
    }
    return refusal;
}

QString StationDraft::label_refusal(const QString& label)
{
    // The entry is split at its first "&" and ends at its first ">".
    return first_of({common_refusal(k_bitrate_caption, label),
                     forbidden_character(k_bitrate_caption, label, QStringLiteral("&>"))});
}

QString StationDraft::url_refusal(const QString& url)
{
    return first_of({common_refusal(k_link_caption, url),
                     forbidden_character(k_link_caption, url, QStringLiteral(">"))});
}

StationDraft::Verdict StationDraft::check(const QString& group, const QString& name,
                                          const StationCatalogue* catalogue, int replaced,
                                          const QDateTime& now) const
{
    if (links_.isEmpty())
        return {text(k_no_links_text), {}};
    if (group.isEmpty())
        return {text(k_empty_group_text), {}};
    QString refusal = first_of({group_refusal(group), name_refusal(name)});
    // Entries taken over from a record made elsewhere are held to the same rules.
    for (qsizetype i = 0; refusal.isEmpty() && i < links_.size(); ++i) {
        // Drops the bracket at each end: "<a&b>" has size 5, and mid(1, 3) leaves "a&b".
        const QString inner = links_[i].mid(1, links_[i].size() - 2);
        if (const auto parts = split_link_block(inner))
            refusal = first_of({label_refusal(parts->label), url_refusal(parts->url)});
        else
            refusal = common_refusal(k_link_caption, inner);
    }
    if (!refusal.isEmpty())
        return {refusal, {}};
    if (catalogue && catalogue->find_by_prefix_index(group, name, replaced))
        return {text(k_duplicate_text), {}};
    // The empty first part is the refusal, which is what makes ready() true.
    return {{}, build_record(group, name, links_field(), now)};
}
