#pragma once

#include <QByteArray>

#include <curl/curl.h>

#include <cstdint>

// What every listener of the program asks of an ICY or HTTP station, and how it
// reads the one answer header that changes the body's layout.
namespace icy_request {

// Whether a cache between us and the station may answer for it.
enum class Cache { may_answer, refused };

// SHOUTcast v1's "ICY 200 OK" is taken as HTTP's 200, and metadata blocks are
// asked for ("Icy-MetaData: 1"). Set after CurlTransfer::set_common_options.
void set_options(CURL* easy, Cache cache);

// The audio bytes between two metadata blocks, from an icy-metaint value: any
// positive whole number as given (the parser counts in 64 bits, and a value cut to
// some limit would only misplace every block); 0, meaning no blocks, for anything
// else.
std::int64_t metaint_from_header(const QByteArray& value);

} // namespace icy_request
