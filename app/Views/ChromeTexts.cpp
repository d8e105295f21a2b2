#include "app/Views/ChromeTexts.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Formatting/Formatters.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

// Halves away from zero, as a decimal integer.
std::string rounded(double value)
{
    // 2.5 gives "3" and -2.5 gives "-3". The cast needs a finite value within the range of long
    // long, which the caller has to ensure.
    return fmt::format("{}", static_cast<long long>(std::round(value)));
}

std::string percentBadge(double value)
{
    // The finite check has to come before the integer cast in rounded(), which has no defined
    // result for NaN or infinity; such a reading shows as "0%".
    return rounded(std::isfinite(value) ? value : 0) + "%";
}

}

std::string sidebarSubtitle(NavSection section, const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    // The switch has no default label, so a compiler's switch warning can point here when a
    // section is added; the empty string after it covers a value outside the enumerators.
    switch (section) {
    case NavSection::overview:
        return store.hardware().topologySummary(language);
    case NavSection::processes:
        return language == ResolvedLanguage::pl
            ? fmt::format("{} zadań · {} wątków", store.processCount(), store.totalThreadCount())
            : fmt::format("{} tasks · {} threads", store.processCount(), store.totalThreadCount());
    case NavSection::cpu: {
        const double total = store.currentCPU() ? store.currentCPU()->totalPercent : 0;
        return Formatters::percent(total, 1, language) + std::string(localized(language, " użycia", " utilization"));
    }
    case NavSection::memory: {
        const auto& memory = store.currentMemory();
        const std::uint64_t used = memory ? memory->usedBytes : 0;
        // Before the first sample the total comes from the hardware description, so the line reads
        // zero used out of the installed size and not zero out of zero.
        const std::uint64_t total = memory ? memory->totalBytes : store.hardware().totalMemoryBytes;
        return Formatters::gigabytes(used, 1, language) + " / " + Formatters::gigabytes(total, 0, language);
    }
    case NavSection::gpu: {
        const auto& gpu = store.currentGPU();
        std::string text = Formatters::percent(gpu ? gpu->deviceUtilizationPercent : 0, 1, language);
        // The core count is a separate optional inside the sample, so both are tested before the
        // dereference; a count of 10 appends " · 10C".
        if (gpu && gpu->coreCount)
            text += fmt::format(" · {}C", *gpu->coreCount);
        return text;
    }
    case NavSection::disk: {
        const auto& disk = store.currentDisk();
        return "R " + Formatters::bytesPerSecond(disk ? disk->readBytesPerSec : 0, language) + " · W "
            + Formatters::bytesPerSecond(disk ? disk->writeBytesPerSec : 0, language);
    }
    case NavSection::network: {
        const auto& network = store.currentNetwork();
        return "↓ " + Formatters::bytesPerSecond(network ? network->rxBytesPerSec : 0, language) + " · ↑ "
            + Formatters::bytesPerSecond(network ? network->txBytesPerSec : 0, language);
    }
    case NavSection::systemInfo:
        return store.hardware().cpuBrand;
    }
    return {};
}

std::optional<std::string> compactBadge(NavSection section, const TelemetryStore& store)
{
    switch (section) {
    case NavSection::overview:
    case NavSection::systemInfo:
        return std::nullopt;
    case NavSection::processes:
        return fmt::format("{}", store.processCount());
    case NavSection::cpu:
        return percentBadge(store.currentCPU() ? store.currentCPU()->totalPercent : 0);
    case NavSection::memory: {
        const auto& memory = store.currentMemory();
        // A zero total would make the division below yield NaN or infinity, so it is answered here
        // together with the missing sample.
        if (!memory || memory->totalBytes == 0)
            return "0%";
        // Both byte counts become doubles before dividing, as integer division would drop the
        // fraction: 6 of 16 gives 37.5 and the badge "38%". The clamp holds the badge at 100% if
        // used exceeds the total.
        return percentBadge(std::clamp(double(memory->usedBytes) / double(memory->totalBytes) * 100, 0.0, 100.0));
    }
    case NavSection::gpu:
        return percentBadge(store.currentGPU() ? store.currentGPU()->deviceUtilizationPercent : 0);
    case NavSection::disk:
        if (!store.nvmeSMART())
            return std::nullopt;
        // The badge shows what is left, not what is used: 3 used gives "97%". The NVMe figure may
        // pass 100 on a worn drive, so 130 would give -30 and is clamped to "0%".
        return fmt::format("{}%", std::clamp(100 - store.nvmeSMART()->percentageUsed, 0, 100));
    case NavSection::network:
        return fmt::format("{}P", store.listeningPorts().size());
    }
    return std::nullopt;
}

std::optional<std::vector<double>> sidebarSparkValues(NavSection section, const TelemetryStore& store)
{
    // A pointer to member picks the history column once, so a single copy loop below serves the
    // three sections that have a sparkline.
    double TelemetryHistoryPoint::*field = nullptr;
    switch (section) {
    case NavSection::cpu:
        field = &TelemetryHistoryPoint::cpuTotal;
        break;
    case NavSection::memory:
        field = &TelemetryHistoryPoint::memoryUsedPercent;
        break;
    case NavSection::gpu:
        field = &TelemetryHistoryPoint::gpuUtilization;
        break;
    default:
        return std::nullopt;
    }
    const auto& history = store.history();
    // The size is compared before subtracting because the type is unsigned and would wrap on a
    // short history. With 30 points the copy starts at index 6 and takes 6 to 29; with 10 it
    // starts at 0 and takes them all. An empty history yields an empty vector, which differs from
    // the nullopt of a section without a sparkline.
    const std::size_t first = history.size() > 24 ? history.size() - 24 : 0;
    std::vector<double> values;
    values.reserve(history.size() - first);
    for (std::size_t i = first; i < history.size(); ++i)
        values.push_back(history[i].*field);
    return values;
}

QColor sidebarAccent(NavSection section)
{
    switch (section) {
    case NavSection::overview:
        return Theme::liveGreen();
    case NavSection::memory:
        return Theme::ramApp();
    case NavSection::gpu:
        return Theme::gpuAccent();
    case NavSection::disk:
        return Theme::diskRead();
    case NavSection::network:
        return Theme::netDown();
    // These three sections share one accent, the same as the fallback after the switch.
    case NavSection::processes:
    case NavSection::cpu:
    case NavSection::systemInfo:
        return Theme::cpuUser();
    }
    return Theme::cpuUser();
}

std::string nodeSubtitle(const RemoteConnectionState& state, ResolvedLanguage language)
{
    using namespace connection_state;
    // The lambda is instantiated for every alternative of the variant. The last else takes
    // whatever the earlier branches do not name and reads its message, so a new alternative
    // without that field fails to compile until it gets its own branch.
    return std::visit(
        [language](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Local>)
                return std::string(localized(language, "Lokalnie", "Local"));
            else if constexpr (std::is_same_v<T, Connecting>)
                return std::string(localized(language, "Łączenie SSH…", "Connecting SSH…"));
            else if constexpr (std::is_same_v<T, Connected>)
                return value.latencyMs < 1 ? std::string("SSH") : fmt::format("SSH · {} ms", value.latencyMs);
            else if constexpr (std::is_same_v<T, Reconnecting>)
                return fmt::format("{}{})…", localized(language, "Ponawianie (", "Reconnecting ("), value.attempt);
            else
                return value.message;
        },
        state.value);
}

QColor nodeStatusColor(const RemoteConnectionState& state)
{
    using namespace connection_state;
    if (std::holds_alternative<Connecting>(state.value) || std::holds_alternative<Reconnecting>(state.value))
        return Theme::warningAmber();
    if (std::holds_alternative<Failed>(state.value))
        return Theme::criticalCoral();
    // Both the local and the connected state end up here, as the states in between and the failure
    // have returned above.
    return Theme::liveGreen();
}

BannerTexts bannerTexts(const RemoteConnectionState& state, ResolvedLanguage language)
{
    using namespace connection_state;
    const bool polish = language == ResolvedLanguage::pl;
    // The host name stands between „ ” in Polish and “ ” in English.
    const auto quoted = [polish](const std::string& host) { return (polish ? "„" : "“") + host + "”"; };
    // A state that matches none of the branches returns this default, with form none and both
    // strings empty, so callers can test the form alone.
    BannerTexts texts;
    if (const auto* connecting = std::get_if<Connecting>(&state.value)) {
        texts.form = BannerTexts::Form::progress;
        texts.text = (polish ? "Łączenie z hostem SSH " : "Connecting to SSH host ") + quoted(connecting->host) + "…";
    } else if (const auto* reconnecting = std::get_if<Reconnecting>(&state.value)) {
        texts.form = BannerTexts::Form::progress;
        texts.text = (polish ? "Ponawianie połączenia SSH z " : "Reconnecting SSH to ") + quoted(reconnecting->host)
            + (polish ? fmt::format(" (próba {})…", reconnecting->attempt)
                      : fmt::format(" (attempt {})…", reconnecting->attempt));
    } else if (const auto* failed = std::get_if<Failed>(&state.value)) {
        texts.form = BannerTexts::Form::failure;
        texts.text = (polish ? "Błąd połączenia SSH z " : "SSH Connection Failed for ") + quoted(failed->host);
        texts.message = failed->message;
    }
    return texts;
}

FooterTexts footerTexts(const TelemetryStore& store, Instant now)
{
    const ResolvedLanguage language = store.lang();
    FooterTexts texts;
    // The level is set first because the word and the explanation are derived from it.
    texts.level = store.currentMemory() ? store.currentMemory()->pressure : MemoryPressureLevel::normal;
    texts.word = localizedTitle(texts.level, language);
    texts.explanation = explanation(texts.level, language);
    texts.cores = fmt::format("{}", store.hardware().logicalCores);
    texts.uptime = Formatters::uptime(store.hardware().bootTime, now, language);
    // Composed last, since it reuses the fields filled above; moved higher, it would print them
    // empty.
    texts.tileHelp = language == ResolvedLanguage::pl
        ? fmt::format("Obciążenie pamięci: {} — {} · Rdzenie: {} · Czas pracy: {}", texts.word, texts.explanation,
              texts.cores, texts.uptime)
        : fmt::format("Memory Load: {} — {} · Cores: {} · Uptime: {}", texts.word, texts.explanation, texts.cores,
              texts.uptime);
    return texts;
}

std::string updateHelp(const std::string& version, ResolvedLanguage language)
{
    // The "v" is added here, so the version is expected bare: "1.3.0" and not "v1.3.0".
    return language == ResolvedLanguage::pl ? "Dostępna nowa wersja Orvantis v" + version
                                            : "Orvantis v" + version + " is available";
}

std::string intervalLabel(double interval, ResolvedLanguage language)
{
    // The exact comparison is sound because 0.5 has an exact binary form. The decimal mark is a
    // comma in Polish.
    if (interval == 0.5)
        return language == ResolvedLanguage::pl ? "0,5 s" : "0.5 s";
    // Other fractions are cut, not rounded: 2.9 gives "2 s". A non-finite interval gives "0 s",
    // which keeps it away from the integer cast.
    const double whole = std::trunc(interval);
    return fmt::format("{} s", std::isfinite(whole) ? static_cast<long long>(whole) : 0);
}

}
