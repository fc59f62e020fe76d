/*
 * Turns template text into a tree of items in one pass, using a stack of pointers to the lists
 * still open.
 */
#include "ui/menu_template.h"

#include <QRegularExpression>

std::vector<MenuTemplateItem> parse_menu_template(const QString& text)
{
    std::vector<MenuTemplateItem> root;
    // The chain of open submenus: each entry is the list new items go to.
    std::vector<std::vector<MenuTemplateItem>*> open{&root};
    int next_number = 0;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
        auto& current = *open.back();
        if (line == u"(") {
            // The root counts as one entry, so the stack holds at most 17 lists for 16 submenu
            // levels.
            if (!current.empty() && open.size() <= static_cast<std::size_t>(k_max_menu_depth))
                open.push_back(&current.back().children);
            continue;
        }
        if (line == u")") {
            if (open.size() > 1)
                open.pop_back();
            continue;
        }
        MenuTemplateItem item;
        // Numbers run through all levels: A, (, B, ), C gives 0, 1 and 2.
        item.number = next_number++;
        // A lone "-" must be tested before the prefix, or it would become an unchecked item
        // without a caption.
        if (line == u"-") {
            item.separator = true;
        } else if (line.startsWith(u'+') || line.startsWith(u'-')) {
            item.checkable = true;
            item.checked = line.startsWith(u'+');
            item.caption = line.mid(1);
        } else {
            item.caption = line;
        }
        current.push_back(std::move(item));
    }
    return root;
}

int count_menu_items(const std::vector<MenuTemplateItem>& items)
{
    int n = 0;
    for (const auto& item : items)
        n += 1 + count_menu_items(item.children);
    return n;
}
