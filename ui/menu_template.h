#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One item of a menu built from a template text: one line per item, "(" and ")"
// lines open and close a submenu under the item before them, "-" is a separator,
// a leading "+" or "-" makes a check item (checked with "+"). Items are numbered
// from 0 in line order, separators and submenu owners included.
struct MenuTemplateItem {
    int number = 0;
    QString caption;
    bool separator = false;
    bool checkable = false;
    bool checked = false;
    std::vector<MenuTemplateItem> children; // a submenu when not empty
};

// Submenus nest at most this deep. The link menu is built from a catalogue's labels,
// which may hold line breaks: without a limit a crafted label nests deep enough to
// exhaust the stack of every walk over the tree.
inline constexpr int k_max_menu_depth = 16;

// Lines are split at line breaks and empty lines are dropped. A ")" without its "(",
// a "(" before any item and a "(" beyond k_max_menu_depth levels are ignored;
// submenus left open end with the text.
std::vector<MenuTemplateItem> parse_menu_template(const QString& text);

// The number of items, submenus included.
int count_menu_items(const std::vector<MenuTemplateItem>& items);
