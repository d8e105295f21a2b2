#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/FlightFrame.hpp"

#include <QString>

#include <cstdint>

// The texts of the flight snapshot panel, apart from its drawing.
namespace orvantis::FlightSnapshotText {

enum class State { pinned, live, preview };

// Pinned wins over live.
State state(bool isPinned, bool isLiveDefault);
// The frame's time in the system locale's long time format without the zone.
QString time(std::int64_t timestampMs);
QString stateLabel(State state, const QString& time, ResolvedLanguage language);
// "CPU a% · RAM b GB · Disk c MB/s", always with a decimal point.
QString summary(const FlightFrame& frame, ResolvedLanguage language);
// A top-process value: percent, bytes or bytes per second by metric, in the language.
QString processValue(double value, FlightMetricKind metric, ResolvedLanguage language);
QString chipTooltip(std::int32_t pid, bool alive, ResolvedLanguage language);
QString exitedBadge(ResolvedLanguage language);
QString unpin(ResolvedLanguage language);
QString noProcesses(ResolvedLanguage language);
QString recording(ResolvedLanguage language);
// Like printf's "%.1f" whatever the process locale.
QString oneDecimal(double value);

}
