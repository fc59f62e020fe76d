/*
 * Passes a link to a replaceable function held in one process-wide slot, falling back on
 * QDesktopServices while that slot is empty.
 */
#include "ui/desktop_opener.h"

#include <QDesktopServices>

namespace desktop_opener {

namespace {

Opener& current()
{
    static Opener opener;
    return opener;
}

} // namespace

Opener set(Opener opener)
{
    return std::exchange(current(), std::move(opener));
}

bool open(const QUrl& url)
{
    if (current())
        return current()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace desktop_opener
