/*
 * Checks how a text with one entry per line becomes a tree of menu items. A "(" opens the children
 * of the item before it, a ")" closes them, and the numbers run through the whole text in reading
 * order, whatever the level. The later tests feed in unbalanced brackets and extreme nesting.
 */
#include "ui/menu_template.h"

#include <gtest/gtest.h>

namespace {

// Puts an owner before its children, which is also the numbering order, so entry i should carry
// number i. The pointers lead into the tree, so items must outlive out and stay unchanged.
void flatten(const std::vector<MenuTemplateItem>& items, std::vector<const MenuTemplateItem*>& out)
{
    for (const auto& item : items) {
        out.push_back(&item);
        flatten(item.children, out);
    }
}

} // namespace

TEST(MenuTemplate, NumbersEveryItemIncludingSubmenuOwners)
{
    const QString tray = QStringLiteral(
        "Проигрывание\r\n(\r\nСтоп\r\nПлей\r\n)\r\nЗвук\r\n(\r\nБольше(+10%)\r\nМеньше(-10%)\r\nПо процентам\r\n(\r\n0%\r\n10%\r\n25%\r\n"
        "50%\r\n75%\r\n100%\r\n)\r\n)\r\nРазвернуть\r\nПомощь\r\nНа сайт\r\nВыход");
    const auto items = parse_menu_template(tray);
    std::vector<const MenuTemplateItem*> flat;
    flatten(items, flat);
    ASSERT_EQ(flat.size(), 17u);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(flat[i]->number, i);
    EXPECT_EQ(flat[0]->caption, QStringLiteral("Проигрывание"));
    EXPECT_EQ(flat[0]->children.size(), 2u);
    EXPECT_EQ(flat[6]->caption, QStringLiteral("По процентам"));
    EXPECT_EQ(flat[6]->children.size(), 6u);
    EXPECT_EQ(flat[10]->caption, QStringLiteral("50%"));
    EXPECT_EQ(flat[16]->caption, QStringLiteral("Выход"));
    EXPECT_EQ(items.size(), 6u);
    EXPECT_EQ(count_menu_items(items), 17);
}

TEST(MenuTemplate, SeparatorsAndCheckItems)
{
    // A bare "-" is a separator and takes number 1, while "-C" is an unchecked check item. The
    // blank line takes no number, so D gets 4.
    const auto items = parse_menu_template(QStringLiteral("A\n-\n+B\n-C\n\n(\n)\nD"));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[1].separator);
    EXPECT_EQ(items[1].number, 1);
    EXPECT_TRUE(items[2].checkable);
    EXPECT_TRUE(items[2].checked);
    EXPECT_EQ(items[2].caption, QStringLiteral("B"));
    EXPECT_TRUE(items[3].checkable);
    EXPECT_FALSE(items[3].checked);
    EXPECT_EQ(items[3].caption, QStringLiteral("C"));
    EXPECT_EQ(items[4].number, 4); // the empty "(" ")" pair adds nothing
}

TEST(MenuTemplate, UnbalancedBracketsAreHarmless)
{
    // The first ")" has nothing to close and the first "(" has no owner, so A stays at the top
    // level. The second "(" puts B under A although nothing closes it.
    const auto items = parse_menu_template(QStringLiteral(")\n(\nA\n(\nB"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].children.size(), 1u);
    EXPECT_EQ(items[0].children[0].number, 1);
}

TEST(MenuTemplate, NestingStopsAtTheDepthLimit)
{
    // A catalogue label with line breaks reaches the link menu's template: 300 000
    // nested levels overflowed the stack of the walks over the tree.
    QString text;
    for (int i = 0; i < 300000; ++i)
        text += QStringLiteral("a\n(\n");
    const auto items = parse_menu_template(text);
    EXPECT_EQ(count_menu_items(items), 300000);
    int depth = 0;
    for (const auto* level = &items; !level->empty(); level = &level->back().children)
        ++depth;
    EXPECT_EQ(depth, k_max_menu_depth + 1);
    // Beyond the limit the items go on at the deepest level, in order.
    const auto* deepest = &items;
    while (!deepest->back().children.empty())
        deepest = &deepest->back().children;
    // Each level above the deepest holds one item. With a limit of 2, for example, three levels
    // would hold 1, 1 and 299998 items.
    EXPECT_EQ(deepest->size(), 300000u - k_max_menu_depth);
    EXPECT_EQ(deepest->back().number, 299999);
}

