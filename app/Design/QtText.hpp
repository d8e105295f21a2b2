#pragma once

#include <QString>

#include <string_view>

namespace orvantis {

// One of the program's own UTF-8 texts as a QString (outside text goes through OutsideText).
inline QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}
