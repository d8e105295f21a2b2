#pragma once

// The texts and figures of the window chrome, composed from the store at each redraw: the page list's
// subtitles, badges and sparklines, the host selector's subtitle, the banner's texts and the interval
// label. Pure functions of their inputs.

#include "app/State/NavSection.hpp"
#include "core/Localization/AppLanguage.hpp"
#include "core/Models/TelemetryModels.hpp"
#include "core/Remote/RemoteHostModels.hpp"

#include <QColor>

#include <optional>
#include <string>
#include <vector>

namespace orvantis {

class TelemetryStore;

// The live one-line figure of a page (a missing sample counts as zero).
std::string sidebarSubtitle(NavSection section, const TelemetryStore& store);
// The badge of a page's collapsed tile; none for the overview, the hardware page and a disk without SMART.
std::optional<std::string> compactBadge(NavSection section, const TelemetryStore& store);
// The last 24 history points of cpu, memory or gpu, oldest first; none for the other pages.
std::optional<std::vector<double>> sidebarSparkValues(NavSection section, const TelemetryStore& store);
QColor sidebarAccent(NavSection section);

// The host selector's subtitle and dot colour for a connection state.
std::string nodeSubtitle(const RemoteConnectionState& state, ResolvedLanguage language);
QColor nodeStatusColor(const RemoteConnectionState& state);

// The banner's texts; empty when the state shows no banner (local, connected).
struct BannerTexts {
    enum class Form { none, progress, failure };
    Form form = Form::none;
    std::string text; // the progress text, or the failure title
    std::string message; // the failure message, verbatim
};
BannerTexts bannerTexts(const RemoteConnectionState& state, ResolvedLanguage language);

// The footer card's figures: the memory level (normal without a sample), cores, uptime and the
// collapsed tile's one-line help.
struct FooterTexts {
    MemoryPressureLevel level = MemoryPressureLevel::normal;
    std::string word;
    std::string explanation;
    std::string cores;
    std::string uptime;
    std::string tileHelp;
};
FooterTexts footerTexts(const TelemetryStore& store, Instant now);
// "Dostępna nowa wersja Orvantis v1.3.0" / "Orvantis v1.3.0 is available".
std::string updateHelp(const std::string& version, ResolvedLanguage language);

// "0,5 s" / "0.5 s" for half a second, else the whole seconds and " s".
std::string intervalLabel(double interval, ResolvedLanguage language);

}
