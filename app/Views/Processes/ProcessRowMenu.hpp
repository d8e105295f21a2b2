#pragma once

#include "core/Models/ProcessHierarchy.hpp"

#include <QString>

#include <functional>
#include <string_view>

class QMenu;
class QWidget;

namespace orvantis {

class TelemetryStore;

// A termination the user asked for, handed to the page, which confirms it before anything is signalled.
using TerminationRequest = std::function<void(const ProcessEntry& entry, bool force, bool terminateGroup)>;

// What the freeze control offers for a process; the row menu, the dock and the tray use one rule.
enum class FreezeOffer { resume, protectedProcess, freeze };
// Resume for a stopped process or one this program froze; otherwise nothing for a process the store
// refuses to freeze (the protection policy with this session's X server and window manager); else freeze.
FreezeOffer freezeOffer(const TelemetryStore& store, const ProcessEntry& entry);

namespace ProcessRowMenu {

// The row's context menu, built afresh from its node and the store. Its actions carry object names
// (rowGroup, rowInspector, rowReveal, rowCopyPID, rowCopyPath, rowResume, rowFreeze, rowProtected,
// rowPriority, rowPriorityHigh…, rowEndTask, rowEndGroup, rowForceQuit).
QMenu* build(TelemetryStore& store, const ProcessRowNode& node, TerminationRequest onTerminate, QWidget* parent);

// An executable path for the clipboard: C0 and C1 controls become U+FFFD, so a pasted line break
// cannot run the rest of the path in a shell.
QString pathForClipboard(std::string_view path);

}

}
