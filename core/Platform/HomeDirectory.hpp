#pragma once

#include <string>

namespace orvantis {

// The current user's home folder: $HOME, else the passwd entry; empty when neither is known.
std::string currentHomeDirectory();

}
