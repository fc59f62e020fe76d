#pragma once

#include <QByteArray>

// What the program calls itself to stations, playlist servers, the update server and
// the counter: the browser name those servers have always seen from it, which some
// stations still check before they send audio.
inline const QByteArray k_browser_user_agent = QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
