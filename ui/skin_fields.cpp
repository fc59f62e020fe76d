/*
 * Builds captions, line edits and combo boxes at given places in a dialog, each owned by the
 * parent passed in, and gives them the amber look. Colours come from the palette; line_edit adds a
 * style sheet with the same fill and a sunken border, and field_style offers that look for other
 * widget classes.
 */
#include "ui/skin_fields.h"

#include "ui/skin.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>

namespace skin_fields {

namespace {

// Repeated as rgb(252,220,135) in the two style sheets below, so a new colour has to be entered in
// all three places.
const QColor k_field_colour(252, 220, 135);

// The sunken edge of the original fields, in the skin's browns.
const QString k_sunken = QStringLiteral(
    "border: 1px solid; border-color: rgb(150,100,20) rgb(255,236,180) rgb(255,236,180) rgb(150,100,20);");

} // namespace

void set_field_palette(QWidget* widget)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, k_field_colour);
    p.setColor(QPalette::Button, k_field_colour);
    p.setColor(QPalette::Window, k_field_colour);
    p.setColor(QPalette::Highlight, QColor(105, 63, 4));
    p.setColor(QPalette::HighlightedText, QColor(255, 243, 204));
    widget->setPalette(p);
}

QString field_style(const char* type)
{
    return QStringLiteral("%1 { background: rgb(252,220,135); %2 }").arg(QString::fromLatin1(type), k_sunken);
}

QLabel* caption(QWidget* parent, const char* caption_text, int x, int y, int w, int h)
{
    auto* label = new QLabel(QString::fromUtf8(caption_text), parent);
    label->setGeometry(x, y, w, h);
    // A child label does not fill its background by default, so the palette colour would not show
    // without this.
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, skin::k_colour);
    label->setPalette(p);
    return label;
}

QLineEdit* line_edit(QWidget* parent, int x, int y, int w, int h)
{
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(x, y, w, h);
    set_field_palette(edit);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(252,220,135); %1 padding: 0 2px; }").arg(k_sunken));
    return edit;
}

QComboBox* combo_box(QWidget* parent, int x, int y, int w, int h)
{
    auto* combo = new QComboBox(parent);
    combo->setGeometry(x, y, w, h);
    // Has to come before the completer is used: Qt gives only an editable combo box one, and
    // completer() is dereferenced below.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Completion must not change the case the user typed: a group in other case is
    // another folder.
    combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
    set_field_palette(combo);
    return combo;
}

} // namespace skin_fields
