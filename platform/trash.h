#pragma once

#include <QString>

// Moves a file to the desktop's trash, where the user can still get it back.
// False when the file is still where it was: no trash could take it.
bool move_to_trash(const QString& path);
