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

// Lines are split at line breaks and empty lines are dropped. A ")" without its "("
// and a "(" before any item are ignored; submenus left open end with the text.
std::vector<MenuTemplateItem> parse_menu_template(const QString& text);

// The number of items, submenus included.
int count_menu_items(const std::vector<MenuTemplateItem>& items);
