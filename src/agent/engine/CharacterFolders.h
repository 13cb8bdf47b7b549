#pragma once

#include <QString>
#include <QStringList>

namespace agent::engine {

// The folders searched for character files, in order:
//   $XDG_DATA_HOME/lumito2/chars (default ~/.local/share/lumito2/chars),
//   lumito2/chars in each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share),
//   <folder of the program>/../share/lumito2/chars (an installed copy),
//   the build tree's character folder (a program run from the build tree).
// Relative entries in the XDG variables are ignored, as the XDG rules say.
QStringList characterFolders();

// The file a load key names. A key with a slash is a path, used as given; a
// bare file name is looked up in the folders: first by exact name in every
// folder in order, then, only when no folder has the exact name, ignoring
// case. Empty with the reason in *error when nothing fits.
QString findCharacterFile(const QString& key, QString* error = nullptr);

} // namespace agent::engine
