#pragma once

#include <QLoggingCategory>

// The developer's log: one category per layer, silent unless switched on, e.g.
//   QT_LOGGING_RULES="ondari.*=true" ondari
// Messages go out as debug or info, never as warnings, so a user's terminal stays
// quiet; they carry the libraries' own error texts, which the status line does not.
Q_DECLARE_LOGGING_CATEGORY(log_engine)    // connections, decoding, ends of streams
Q_DECLARE_LOGGING_CATEGORY(log_ffmpeg)    // FFmpeg's own messages
Q_DECLARE_LOGGING_CATEGORY(log_player)    // which station, reconnecting, giving up
Q_DECLARE_LOGGING_CATEGORY(log_network)   // playlist, version and picture downloads
Q_DECLARE_LOGGING_CATEGORY(log_recording) // the recorder's connection and files
Q_DECLARE_LOGGING_CATEGORY(log_settings)  // settings and catalogue files
Q_DECLARE_LOGGING_CATEGORY(log_timeline)  // when each step of start-up and of a connection happened

// Milliseconds since the process started (as the system counts it, so the loading
// of the libraries before main is included): the clock of the timeline.
double process_ms();

// One step of the timeline, "  812.4 ms what detail", when the timeline is on.
void log_step(const char* what, const QString& detail = {});
