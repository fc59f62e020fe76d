// The menu template, which the link menu builds from a station's link labels: any
// text gives a tree whose items are numbered 0, 1, 2 … in line order, one per line
// that is not "(" or ")", nested no deeper than the limit.
//
// Input: the template text (UTF-8 or Windows-1251, as a label may be).

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "ui/menu_template.h"

#include <QRegularExpression>

namespace {

void check_numbers(const std::vector<MenuTemplateItem>& items, int& next, int depth)
{
    for (const MenuTemplateItem& item : items) {
        FUZZ_CHECK(depth <= k_max_menu_depth + 1);
        FUZZ_CHECK(item.number == next);
        ++next;
        FUZZ_CHECK(!(item.separator && item.checkable));
        FUZZ_CHECK(!item.separator || item.caption.isEmpty());
        FUZZ_CHECK(!item.caption.contains(u'\r') && !item.caption.contains(u'\n'));
        check_numbers(item.children, next, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = decode_title_bytes(fuzz_bytes(data, size));
    const std::vector<MenuTemplateItem> items = parse_menu_template(text);
    int next = 0;
    check_numbers(items, next, 1);
    FUZZ_CHECK(count_menu_items(items) == next);

    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    int lines = 0;
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts))
        lines += (line == u"(" || line == u")") ? 0 : 1;
    FUZZ_CHECK(next == lines);
    return 0;
}
