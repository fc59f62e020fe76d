#pragma once

#include "ui/menu_template.h"

#include <QColor>
#include <QList>
#include <QMenu>
#include <QPixmap>

// The program's pop-up menu: built from a template text, drawn flat in the skin
// colour with a picture strip down the left edge, item pictures in item order and a
// framed gradient on the highlighted item. Choosing an item reports its number.
class PopupMenu : public QMenu {
    Q_OBJECT
public:
    struct Look {
        QPixmap strip;                          // 9 × 300 picture down the left edge
        QColor strip_background{0, 0, 128};     // shows below a strip shorter than the menu
        QList<QPixmap> item_pictures;           // one per captioned item, in item order
        QColor background{255, 202, 20};
        QColor highlight_top{255, 243, 204};
        QColor highlight_bottom{255, 213, 154};
        QColor highlight_frame{105, 63, 4};
        QColor text{0, 0, 0};
        QColor disabled_text{128, 128, 128};
    };

    explicit PopupMenu(QWidget* parent = nullptr);

    void set_look(const Look& look);

    // Replaces the items with those of the template.
    void set_items(const QString& template_text);

    // The action of item `number`, or nullptr (separators have actions too).
    QAction* item_action(int number) const;
    int item_count() const { return static_cast<int>(actions_by_number_.size()); }

    // Brings the owner to the front and opens the menu at the pointer.
    void popup_at_pointer();
    // Opens the menu with its corner at x = the high 16 bits, y = the low 16 bits.
    void popup_at(int packed_position);

    // A disabled item is drawn grey and cannot be chosen (an item whose address the
    // build does not configure, say).
    void set_item_enabled(int number, bool enabled);
    bool item_enabled(int number) const;

    // Reports the choice of item `number` as a click on it would (tests, tray).
    void choose(int number);

signals:
    void item_caption(const QString& caption);
    void item_chosen(int number);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(QMenu* menu, const std::vector<MenuTemplateItem>& items);
    void apply_look(QMenu* menu);
    void assign_pictures();

    Look look_;
    std::vector<QAction*> actions_by_number_;
    QList<QMenu*> submenus_;
};

// Paints a menu's picture strip (used by the submenus too).
void paint_menu_strip(QMenu* menu, const PopupMenu::Look& look);
