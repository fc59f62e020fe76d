#pragma once

#include <QUrl>

#include <functional>

// Hands folders and links to the desktop (file manager, browser). Tests put a
// stand-in here so that nothing opens on a developer's desk.
namespace desktop_opener {

using Opener = std::function<bool(const QUrl& url)>;

// Returns the opener it replaces; an empty one puts the desktop's back.
Opener set(Opener opener);
bool open(const QUrl& url);

} // namespace desktop_opener
