/*
 * Defines the logging categories with a warning threshold, so debug and info messages stay off
 * until a rule enables them.
 */
#include "app/log.h"

Q_LOGGING_CATEGORY(log_engine, "ondari.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(log_ffmpeg, "ondari.ffmpeg", QtWarningMsg)
Q_LOGGING_CATEGORY(log_player, "ondari.player", QtWarningMsg)
Q_LOGGING_CATEGORY(log_network, "ondari.network", QtWarningMsg)
Q_LOGGING_CATEGORY(log_recording, "ondari.recording", QtWarningMsg)
Q_LOGGING_CATEGORY(log_settings, "ondari.settings", QtWarningMsg)
