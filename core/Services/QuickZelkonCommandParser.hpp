#pragma once

#include "core/Services/HudLayoutMode.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvantis
{

// The cases of a parsed palette command; queries keep the case the user typed.
namespace QuickZelkonIntents
{
struct Port {
    int number = 0;
    friend bool operator==(const Port&, const Port&) = default;
};
struct Ssh {
    std::string query;
    friend bool operator==(const Ssh&, const Ssh&) = default;
};
struct Freeze {
    std::string query;
    friend bool operator==(const Freeze&, const Freeze&) = default;
};
struct Resume {
    std::string query;
    friend bool operator==(const Resume&, const Resume&) = default;
};
struct Kill {
    std::string query;
    bool force = false;
    friend bool operator==(const Kill&, const Kill&) = default;
};
// No layout means: offer to toggle the HUD and every layout.
struct Hud {
    std::optional<HudLayoutMode> layout;
    friend bool operator==(const Hud&, const Hud&) = default;
};
// One of the main window's page keys ("overview", "processes", "cpu", … "systemInfo").
struct Section {
    std::string key;
    friend bool operator==(const Section&, const Section&) = default;
};
struct Search {
    std::string query;
    friend bool operator==(const Search&, const Search&) = default;
};
struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};
}

using QuickZelkonIntent = std::variant<QuickZelkonIntents::Port, QuickZelkonIntents::Ssh,
    QuickZelkonIntents::Freeze, QuickZelkonIntents::Resume, QuickZelkonIntents::Kill, QuickZelkonIntents::Hud,
    QuickZelkonIntents::Section, QuickZelkonIntents::Search, QuickZelkonIntents::Empty>;

// The palette's command language: English and Polish words, Polish with and without diacritics.
namespace QuickZelkonCommandParser
{

// Any text, valid UTF-8 or not, gives exactly one intent; cheap enough for every keystroke.
QuickZelkonIntent parse(std::string_view text);

}

}
