#pragma once

#include <string_view>

namespace orvantis {

// One line in the program's log (standard error), prefixed with the program's name.
void logLine(std::string_view message);

}
