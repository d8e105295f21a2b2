#pragma once

#include <QStringList>

namespace orvantis {

// $XDG_DATA_HOME, then each of $XDG_DATA_DIRS, with the XDG defaults when unset.
QStringList xdgDataFolders();

}
