#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/RawValue.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace orvantis {

// The CPU page's layout; the raw value and the identifier are the Polish title.
enum class CPUMode { split, allCores, overall, heatmap };

inline constexpr std::array<CPUMode, 4> allCPUModes { CPUMode::split, CPUMode::allCores, CPUMode::overall,
    CPUMode::heatmap };

std::string_view rawValue(CPUMode mode);
inline std::string_view id(CPUMode mode) { return rawValue(mode); }
std::string_view localizedTitle(CPUMode mode, ResolvedLanguage language);
template <>
std::optional<CPUMode> fromRawValue<CPUMode>(std::string_view word);

// The order of the core tiles; the same shape as CPUMode.
enum class CoreSortOrder { coreIndex, tier, load };

inline constexpr std::array<CoreSortOrder, 3> allCoreSortOrders { CoreSortOrder::coreIndex, CoreSortOrder::tier,
    CoreSortOrder::load };

std::string_view rawValue(CoreSortOrder order);
inline std::string_view id(CoreSortOrder order) { return rawValue(order); }
std::string_view localizedTitle(CoreSortOrder order, ResolvedLanguage language);
template <>
std::optional<CoreSortOrder> fromRawValue<CoreSortOrder>(std::string_view word);

}
