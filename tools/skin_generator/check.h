// Verifies the files under resources/ that the player loads: each one is
// there, at its size, and each cut-out face keeps its controls inside.
#pragma once

#include <QString>
#include <QStringList>

namespace skin {

// Returns one line per problem; empty when the set is complete and sound.
QStringList checkResources(const QString& root);

}  // namespace skin
