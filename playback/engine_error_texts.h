#pragma once

#include <QString>

// The engine's error codes the program maps failures to (the user sees only the
// text, never the number).
namespace engine_error {
inline constexpr int ok = 0;
inline constexpr int file_open = 2;       // cannot open: HTTP error, bad certificate, bad URL
inline constexpr int no_output = 8;       // the output device was never opened
inline constexpr int no_network = 32;     // no route, refused connection, unknown host
inline constexpr int timeout = 40;        // no answer within the timeout
inline constexpr int file_format = 41;    // not audio, or undecodable
inline constexpr int codec = 44;          // no decoder for the stream's codec
inline constexpr int ended = 45;          // the stream ended: the server closed it
inline constexpr int unknown = -1;
} // namespace engine_error

// The user's text for an error code: one of the 47 lines carried in the program
// (resource STR1, Windows-1251); a code outside 0…46 gives the empty text.
QString engine_error_text(int code);
