#pragma once

#include "core/Services/QuickZelkonProcessIndex.hpp"

#include <QColor>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis
{

class TelemetryStore;

// One palette row; its action runs on the main thread and closes the palette last.
struct QuickZelkonResultItem {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string badge;
    QColor accent;
    std::string systemImage;
    std::function<void()> action;
};

struct QuickZelkonCallbacks {
    std::function<void()> onDismiss;
    std::function<void()> onOpenMain;
    std::function<void()> onToggleHUD;
};

// The rows for the typed text, from the store's current values; `processes` is the index of the store's
// latest process sample. Actions keep copies of what they act on and a pointer to the store, so the
// store must outlive the list.
std::vector<QuickZelkonResultItem> buildQuickZelkonResults(std::string_view query, TelemetryStore& store,
    const QuickZelkonProcessIndex& processes, const QuickZelkonCallbacks& callbacks);

}
