/*
 * Builds a QMenu tree from parsed template text and paints a strip over the left edge of each menu
 * in it. A flat table maps item numbers to actions across all levels, and the lookups, enabling,
 * choosing and pictures all go through it. Replacing the items rebuilds that table, so action
 * pointers obtained earlier must not be kept. A new look restyles the existing menus and hands out
 * the pictures again.
 */
#include "ui/popup_menu.h"

#include "ui/fonts.h"

#include <QCursor>
#include <QPainter>

namespace {

constexpr int k_strip_width = 9;

QString rgb(const QColor& c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

class PopupSubmenu : public QMenu {
public:
    // Holds a pointer to the owner's look, not a copy, so a later set_look reaches the strip of
    // submenus already built.
    PopupSubmenu(const QString& title, const PopupMenu::Look* look, QWidget* parent)
        : QMenu(title, parent), look_(look)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The strip goes on after the base class has painted, otherwise the menu's background
        // would cover it.
        QMenu::paintEvent(event);
        paint_menu_strip(this, *look_);
    }

private:
    const PopupMenu::Look* look_;
};

} // namespace

void paint_menu_strip(QMenu* menu, const PopupMenu::Look& look)
{
    QPainter painter(menu);
    const QRect strip(1, 1, k_strip_width, menu->height() - 2);
    painter.fillRect(strip, look.strip_background);
    if (!look.strip.isNull()) {
        // Anchored at the bottom, where a vertical caption on the strip starts.
        const int y = strip.bottom() + 1 - look.strip.height();
        painter.setClipRect(strip);
        painter.drawPixmap(strip.left(), y, look.strip);
    }
}

PopupMenu::PopupMenu(QWidget* parent) : QMenu(parent)
{
    apply_look(this);
    connect(this, &QMenu::aboutToHide, this, [this] { emit closed(); });
}

void PopupMenu::set_look(const Look& look)
{
    look_ = look;
    apply_look(this);
    for (QMenu* sub : submenus_)
        apply_look(sub);
    assign_pictures();
}

void PopupMenu::apply_look(QMenu* menu)
{
    menu->setFont(skin_font(SkinFont::Tahoma, 8));
    // Each arg call fills the lowest markers left, so the calls must keep this order. The left
    // padding comes to 11 pixels, which keeps the items clear of the strip.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: %1; border: 1px solid %2; padding: 2px 1px 2px %3px; }"
        "QMenu::item { color: %4; background: transparent; padding: 3px 18px 3px 6px;"
        "  border: 1px solid transparent; margin: 0px 1px; }"
        "QMenu::item:selected { color: %4; border: 1px solid %2;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %5, stop:1 %6); }"
        "QMenu::item:disabled { color: %7; }"
        "QMenu::icon { padding-left: 4px; }"
        "QMenu::separator { height: 1px; background: %2; margin: 3px 6px; }")
        .arg(rgb(look_.background), rgb(look_.highlight_frame))
        .arg(k_strip_width + 2)
        .arg(rgb(look_.text), rgb(look_.highlight_top), rgb(look_.highlight_bottom),
             rgb(look_.disabled_text)));
}

void PopupMenu::set_items(const QString& template_text)
{
    clear();
    for (QMenu* sub : submenus_)
        sub->deleteLater();
    submenus_.clear();
    actions_by_number_.clear();
    const auto items = parse_menu_template(template_text);
    // The table needs its full size before build, which stores by number rather than appending.
    actions_by_number_.resize(count_menu_items(items), nullptr);
    build(this, items);
    assign_pictures();
}

void PopupMenu::build(QMenu* menu, const std::vector<MenuTemplateItem>& items)
{
    for (const MenuTemplateItem& item : items) {
        QAction* action = nullptr;
        // The separator test comes first, so items nested under a separator are not built and
        // their table entries stay null.
        if (item.separator) {
            action = menu->addSeparator();
        } else if (!item.children.empty()) {
            auto* sub = new PopupSubmenu(item.caption, &look_, menu);
            apply_look(sub);
            submenus_.append(sub);
            action = menu->addMenu(sub);
            build(sub, item.children);
        } else {
            action = menu->addAction(item.caption);
            action->setCheckable(item.checkable);
            action->setChecked(item.checked);
            const int number = item.number;
            const QString caption = item.caption;
            // Number and caption are captured by value because the parsed items are gone once
            // set_items returns. The caption signal goes out before the number.
            connect(action, &QAction::triggered, this, [this, number, caption] {
                emit item_caption(caption);
                emit item_chosen(number);
            });
        }
        actions_by_number_[item.number] = action;
    }
}

void PopupMenu::assign_pictures()
{
    // Pictures are counted apart from item numbers, since separators take a number but no picture:
    // in A, -, B the item B has number 2 and picture 1.
    int picture = 0;
    for (QAction* action : actions_by_number_) {
        if (!action || action->isSeparator())
            continue;
        if (picture < look_.item_pictures.size())
            action->setIcon(QIcon(look_.item_pictures[picture]));
        else
            action->setIcon(QIcon());
        ++picture;
    }
}

QAction* PopupMenu::item_action(int number) const
{
    if (number < 0 || number >= item_count())
        return nullptr;
    return actions_by_number_[number];
}

void PopupMenu::popup_at_pointer()
{
    if (QWidget* owner = parentWidget()) {
        owner->raise();
        owner->activateWindow();
    }
    popup(QCursor::pos());
}

void PopupMenu::popup_at(int packed_position)
{
    // Unsigned, so that the shift brings in zeros: 0x00640032 opens the menu at x = 100, y = 50.
    const auto packed = static_cast<unsigned>(packed_position);
    popup(QPoint(static_cast<int>(packed >> 16), static_cast<int>(packed & 0xFFFF)));
}

void PopupMenu::set_item_enabled(int number, bool enabled)
{
    if (QAction* action = item_action(number))
        action->setEnabled(enabled);
}

bool PopupMenu::item_enabled(int number) const
{
    const QAction* action = item_action(number);
    return action && action->isEnabled();
}

void PopupMenu::choose(int number)
{
    QAction* action = item_action(number);
    // Separators and submenu owners have actions too but report no choice. Triggering a check item
    // also flips its mark, as a click does.
    if (action && action->isEnabled() && !action->isSeparator() && !action->menu())
        action->trigger();
}

void PopupMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    paint_menu_strip(this, look_);
}
