#pragma once

// The engine's error codes, which its readers, decoder and output report and the
// player turns into texts (the user sees only the text, never the number).
namespace engine_error {
inline constexpr int k_ok = 0;
inline constexpr int k_file_open = 2;       // cannot open: HTTP error, bad certificate, bad URL
inline constexpr int k_no_output = 8;       // the output device was never opened
inline constexpr int k_no_network = 32;     // no route, refused connection, unknown host
inline constexpr int k_timeout = 40;        // no answer within the timeout
inline constexpr int k_file_format = 41;    // not audio, or undecodable
inline constexpr int k_codec = 44;          // no decoder for the stream's codec
inline constexpr int k_ended = 45;          // the stream ended: the server closed it
inline constexpr int k_unknown = -1;
} // namespace engine_error
