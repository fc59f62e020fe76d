/*
 * Builds the station dialog and turns its fields into a catalogue record. open_add and open_edit
 * choose the mode, fill the fields and bring the matching save button to the front. The link
 * entries live in draft_; the list widget only mirrors them, so a change to the draft is followed
 * by show_links. Both saves run StationDraft::check on the group, name and links, then either emit
 * the record or show the refusal. The catalogue itself is changed by the slots connected to the
 * signals, not here.
 */
#include "catalogue/station_editor.h"

#include "app/shared_values.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/prompter.h"
#include "catalogue/station_catalogue.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/skin.h"
#include "ui/skin_fields.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

using skin_fields::caption;
using skin_fields::combo_box;
using skin_fields::line_edit;

// The dialog's picture: its outline with the title on top and the bottom edge.
QPixmap compose_face()
{
    // The top picture is drawn two pixels up, so its first two rows fall outside the face.
    QPixmap face = skin::bitmap(42);
    QPainter painter(&face);
    painter.drawPixmap(0, -2, skin::bitmap(43));
    painter.drawPixmap(0, 160, skin::bitmap(44));
    return face;
}

// A field shows the start of its text, as a fresh edit control does.
void set_field_text(QLineEdit* edit, const QString& value)
{
    edit->setText(value);
    // setText leaves the cursor at the end, and a text wider than the field would then show its
    // tail.
    edit->setCursorPosition(0);
}

// With Qt::TabFocus a click does not take the focus from the field being typed in, while the
// keyboard can still reach the button.
QPushButton* text_button(QWidget* parent, const QString& caption_text, const char* hint, int x, int y)
{
    auto* button = new QPushButton(caption_text, parent);
    button->setGeometry(x, y, 20, 20);
    button->setToolTip(text(hint));
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgb(252,220,135); border: 1px solid rgb(105,63,4); border-radius: 2px;"
        "  color: rgb(105,63,4); font-weight: bold; padding: 0; }"
        "QPushButton:hover { background: rgb(255,243,204); }"
        "QPushButton:pressed { background: rgb(255,202,20); }"));
    return button;
}

} // namespace

StationEditor::StationEditor(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(text("Добавить"));
    setFont(skin_font(SkinFont::MsSansSerif, 8));
    set_face(compose_face(), skin::k_white_key);

    close_ = new ImageButton(this);
    close_->set_bitmaps(45, 46, 47);
    close_->move(353, 5);
    close_->setToolTip(text("Закрыть окно"));

    caption(this, "Имя станции", 14, 27, 70, 17);
    name_ = line_edit(this, 14, 42, 105, 20);
    name_->setText(text("Станция"));
    caption(this, "Группа", 124, 26, 39, 17);
    group_ = combo_box(this, 124, 42, 100, 21);
    caption(this, "Ссылка на станцию", 14, 68, 104, 17);
    link_ = line_edit(this, 14, 83, 166, 18);
    caption(this, "Битрейт", 185, 67, 45, 17);
    bitrate_ = combo_box(this, 184, 81, 70, 21);
    // The position in k_bitrates becomes the combo index. Counted from 0, k_default_bitrate = 5 is
    // "128Кбит", so inserting a label before it means changing that constant too.
    bitrate_->addItems(text(k_bitrates).split(QStringLiteral("\r\n")));
    add_link_ = text_button(this, QStringLiteral("\\/"), "Добавить битрейт", 259, 82);

    links_ = new QListWidget(this);
    links_->setGeometry(15, 105, 239, 45);
    skin_fields::set_field_palette(links_);
    links_->setStyleSheet(skin_fields::field_style("QListWidget"));
    // remove_link takes just the first selected item, which relies on single selection.
    links_->setSelectionMode(QAbstractItemView::SingleSelection);
    links_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    links_->setTextElideMode(Qt::ElideMiddle);
    remove_link_ = text_button(this, QStringLiteral("X"), "Удалить из списка битрейтов", 259, 107);

    // The edit-mode button first, so that adding is the mode in front at first.
    save_edit_ = new ImageButton(this);
    save_edit_->set_bitmaps(51, 52, 53);
    save_edit_->move(288, 140);
    // Both save buttons sit at the same place. The widget created later lies on top, and from then
    // on raise() in the opening slots decides which one can be clicked.
    save_add_ = new ImageButton(this);
    save_add_->set_bitmaps(48, 49, 50);
    save_add_->move(288, 140);

    connect(close_, &QAbstractButton::clicked, this, &QWidget::hide);
    connect(add_link_, &QAbstractButton::clicked, this, &StationEditor::add_link);
    connect(remove_link_, &QAbstractButton::clicked, this, &StationEditor::remove_link);
    connect(save_add_, &QAbstractButton::clicked, this, &StationEditor::save_added);
    connect(save_edit_, &QAbstractButton::clicked, this, &StationEditor::save_edited);

    centre_on_screen();
}

// Reads edit_mode_, not the stacking order, so the flag and the raised button have to change
// together, as they do in open_add and open_edit.
ImageButton* StationEditor::save_button() const
{
    return edit_mode_ ? save_edit_ : save_add_;
}

bool StationEditor::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        raise();
    return SkinnedWindow::event(event);
}

void StationEditor::show_in_front()
{
    show();
    raise();
    activateWindow();
}

// Rebuilds the group list and preselects the open folder. MatchFixedString ignores case here, so
// an open folder "rock" finds a group "Rock". With no open folder or no match the index is -1 and
// the text is cleared.
void StationEditor::fill_groups()
{
    group_->clear();
    if (const StationCatalogue* catalogue = shared().array_spisok)
        group_->addItems(catalogue->groups());
    const QString& folder = shared().folder_open;
    const int index = folder.isEmpty() ? -1 : group_->findText(folder, Qt::MatchFixedString);
    // Qt makes the first item current when items enter an empty box; index -1 undoes that, so no
    // group is preselected by accident.
    group_->setCurrentIndex(index);
    if (index < 0)
        group_->clearEditText();
}

// Rebuilding the whole list keeps row n equal to entry n of draft_, which remove_link depends on.
void StationEditor::show_links()
{
    links_->clear();
    links_->addItems(draft_.links());
}

void StationEditor::open_add()
{
    draft_.clear_links();
    show_links();
    show_in_front();
    fill_groups();
    edit_mode_ = false;
    save_add_->raise();
    set_field_text(name_, text("Новая станция"));
    bitrate_->setCurrentIndex(k_default_bitrate);
    set_field_text(link_, QStringLiteral("http://"));
}

// Takes the name from the selected row's text up to the first bar: "Jazz|x" gives "Jazz". A text
// without a bar leaves the name field as it was. The links come from select_link_st, which the
// list window fills when a row is selected. The link field is not reset.
void StationEditor::open_edit()
{
    edit_mode_ = true;
    save_edit_->raise();
    const QString& row = shared().select_station;
    const qsizetype bar = row.indexOf(u'|');
    if (bar >= 0)
        set_field_text(name_, row.first(bar));
    fill_groups();
    draft_.set_links_from_field(shared().select_link_st);
    show_links();
    bitrate_->setCurrentIndex(k_default_bitrate);
    show_in_front();
}

void StationEditor::add_link()
{
    const QString refusal = draft_.add_link(bitrate_->currentText(), link_->text());
    if (!refusal.isEmpty()) {
        // A refused entry leaves the list and both input fields untouched, so the texts can be
        // corrected.
        Prompter::current().inform(this, text(Prompter::k_caption), refusal);
        return;
    }
    show_links();
}

void StationEditor::remove_link()
{
    const QList<QListWidgetItem*> selected = links_->selectedItems();
    if (selected.isEmpty())
        return;
    draft_.remove_link(links_->row(selected.first()));
    show_links();
}

void StationEditor::refuse(const QString& message)
{
    Prompter::current().inform(this, text(Prompter::k_caption), message);
}

void StationEditor::save_added()
{
    // The index -1 means that no record is being replaced, so each existing record counts in the
    // duplicate test.
    const StationDraft::Verdict verdict =
        draft_.check(group_->currentText(), name_->text(), shared().array_spisok, -1);
    if (verdict.ready())
        emit record_ready(verdict.record);
    else
        refuse(verdict.refusal);
    hide();
}

void StationEditor::save_edited()
{
    // The old record goes only once the new one is sure to take its place, and it
    // is no duplicate of itself.
    const std::optional<StationMatch> old = CatalogueView::selected_station();
    // Without a selected station the index is -1, and the test runs as for a new record.
    const StationDraft::Verdict verdict =
        draft_.check(group_->currentText(), name_->text(), shared().array_spisok, old ? old->index : -1);
    if (verdict.ready()) {
        // The record is already composed in verdict, so deleting the old one cannot affect it. The
        // list window's slots run directly within these emits: first the deletion with its save,
        // then the append with its own.
        emit replace_requested();
        emit record_ready(verdict.record);
    } else {
        refuse(verdict.refusal);
    }
    hide();
}
