#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content as one step: the bytes go to a file beside it, which
// then takes its place. A crash or a full disk leaves the old file as it was.
// A link in the file's place is replaced, never written through. Returns false when
// the file was not replaced.
bool write_file_atomically(const QString& path, const QByteArray& bytes);
