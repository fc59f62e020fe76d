#pragma once

#include "playback/engine_errors.h"

#include <QString>

// The user's text for an error code: one of the 47 lines carried in the program
// (resource STR1, Windows-1251); a code outside 0…46 gives the empty text.
QString engine_error_text(int code);
