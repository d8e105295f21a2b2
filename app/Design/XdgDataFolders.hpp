#pragma once

#include <QStringList>

#include <cstddef>

namespace orvantis {

// $XDG_DATA_HOME, then each of $XDG_DATA_DIRS, with the XDG defaults when unset.
QStringList xdgDataFolders();

// Desktop entries are small; a larger file under applications/ is not one.
inline constexpr std::size_t desktopEntryLimit = 256 * 1024;

}
