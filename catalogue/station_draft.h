#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class StationCatalogue;

// What the station editor holds and checks, without any widget: the list of link
// entries ("<label&url>", brackets included) and the tests a station passes before
// it becomes a record.
class StationDraft {
public:
    // The captions of the editor's fields, used in its messages.
    static constexpr const char* k_name_caption = "Имя станции";
    static constexpr const char* k_group_caption = "Группа";
    static constexpr const char* k_link_caption = "Ссылка на станцию";
    static constexpr const char* k_bitrate_caption = "Битрейт";

    static constexpr const char* k_no_links_text =
        "Вы не добавили не одну ссылку на радиостанцию.\r\nДля добавления впишите ссылку и битрейд и нажмите\r\n"
        "кнопку \\/-Добавить ссылку";
    static constexpr const char* k_empty_group_text = "Поле \"Группа\" не может быть пустым";
    static constexpr const char* k_duplicate_text = "Такая станция уже существует, переименуйте радиостанцию.";

    const QStringList& links() const { return links_; }
    void clear_links() { links_.clear(); }
    // The blocks of a links field, brackets included.
    void set_links_from_field(const QString& links_field);
    // Appends "<label&url>" unless the texts cannot be stored; returns the refusal
    // ("" when the entry was added). Empty texts are fine.
    QString add_link(const QString& label, const QString& url);
    // An index out of range does nothing.
    void remove_link(int index);
    // The entries one after the other, without separators.
    QString links_field() const { return links_.join(QString()); }

    struct Verdict {
        QString refusal; // the message for the user; "" when the record is ready
        QString record;
        bool ready() const { return refusal.isEmpty(); }
    };

    // The tests of saving, in order: at least one link, a group, texts the record can
    // hold, no other record with this group and name. `replaced` is the index of the
    // record an edit replaces (-1 when adding): it is no duplicate of itself.
    // `catalogue` may be null (nothing published yet): then nothing is a duplicate.
    Verdict check(const QString& group, const QString& name, const StationCatalogue* catalogue,
                  int replaced, const QDateTime& now = QDateTime::currentDateTime()) const;

    // Why a text cannot go into a field of a record, or "".
    static QString group_refusal(const QString& group);
    static QString name_refusal(const QString& name);
    static QString label_refusal(const QString& label);
    static QString url_refusal(const QString& url);

private:
    QStringList links_;
};
