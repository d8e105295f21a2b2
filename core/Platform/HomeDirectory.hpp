#pragma once

#include <string>

namespace orvantis {

// The current user's home folder: $HOME, else the passwd entry; empty when neither is known.
std::string currentHomeDirectory();
// The home folder of the named account from the passwd database; empty when there is none.
std::string homeDirectoryOf(const std::string& userName);

}
