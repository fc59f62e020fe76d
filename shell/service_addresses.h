#pragma once

#include <QString>
#include <QUrl>

// The outside services the program talks to are build settings; an environment
// variable of the same name overrides each at run time, so packagers and tests can
// point them anywhere. An empty address turns its feature off: no request at all.
QString update_server_address(); // ONDARI_UPDATE_URL
QString counter_address();       // ONDARI_COUNTER_URL
QString counter_id();            // ONDARI_COUNTER_ID
QString site_address();          // ONDARI_SITE_URL
QString directory_address();     // ONDARI_DIRECTORY_URL

// The program's version as it shows and compares it ("3.0.1b").
QString program_version();

// `base` with `path` below it: exactly one "/" between the two.
QString address_below(const QString& base, const QString& path);

// A link from a remote text or a setting, as something the user's browser may be
// asked to open: only a well-formed http or https address with a host. Anything
// else gives an invalid QUrl and is never handed to the desktop.
QUrl web_link(const QString& text);

// The usage counter's request: "counter" below the service's address, and a query
// of semicolon-separated pairs that ends with a fresh random number.
QString counter_request_address(const QString& base, const QString& id, qint64 rand);
inline constexpr qint64 k_counter_rand_min = 1111111111;
inline constexpr qint64 k_counter_rand_max = 9999999999;
// Drawn anew for every request, so no cache between us and the service answers it.
qint64 draw_counter_rand();
