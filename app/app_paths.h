#pragma once

#include <QString>

// The folder that holds setting.ini, default.pls and the equalizer files, with a
// trailing separator: $ONDARI_HOME when set; else $XDG_DATA_HOME/ondari for an
// installed program; else the program's own folder when it is writable (a portable
// install); else $XDG_DATA_HOME/ondari. The folder is created when missing.
QString data_folder();
// The same for a program that lives in `program_folder`.
QString data_folder_for(const QString& program_folder);

// What an install puts beside the program for it (share/ondari/ under the prefix,
// with a trailing separator); empty when the program runs where it was built or
// from a portable folder.
QString installed_share_folder(const QString& program_folder);

// The start-up path step: the path shared values, then the stuck state of the list.
void run_path_step();
