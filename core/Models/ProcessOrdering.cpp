/*
 * Decides which of two process rows comes first for a chosen column and direction. keys() is
 * called once per row to gather comparable figures, and before() then compares two such sets
 * without touching the entries' fields again. Both depend on the same column, so keys must be
 * compared by an ordering with the column they were made for.
 */
#include "core/Models/ProcessOrdering.hpp"

#include "core/Formatting/LocalizedText.hpp"

#include <cmath>
#include <optional>

namespace orvantis {

namespace {

// A NaN compares false with everything and would break the consistent order a sort requires.
// Infinities pass unchanged.
double numberOrZero(double value)
{
    return std::isnan(value) ? 0 : value;
}

// Gives no value on a tie, so the caller picks the tie-break. For 3 and 5 the answer is true
// ascending and false descending.
template <typename T>
std::optional<bool> inDirection(const T& a, const T& b, bool ascending)
{
    if (a < b) {
        return ascending;
    }
    if (b < a) {
        return !ascending;
    }
    return std::nullopt;
}

}

ProcessOrderKeys ProcessOrdering::keys(const ProcessEntry& entry, double cpu, double fallbackCPU, std::uint64_t memory,
    std::uint64_t diskBytesPerSec, double power, int threads) const
{
    ProcessOrderKeys keys;
    keys.pid = entry.pid;
    keys.cpu = numberOrZero(cpu);
    keys.fallbackCPU = numberOrZero(fallbackCPU);
    keys.memory = memory;
    keys.diskBytesPerSec = diskBytesPerSec;
    keys.power = numberOrZero(power);
    keys.threads = threads;
    keys.status = rawValue(entry.status);
    // A view into the entry's own string: the entry must stay alive and in place as long as the
    // keys are used.
    keys.userName = entry.userName;
    // Text keys are built only for the columns that read them; the user column needs the name too,
    // to break ties.
    if (column_ == ProcessSortColumn::name || column_ == ProcessSortColumn::user) {
        keys.nameKey = localized_text::sortKey(entry.name);
    }
    if (column_ == ProcessSortColumn::user) {
        keys.userKey = localized_text::sortKey(entry.userName);
    }
    return keys;
}

bool ProcessOrdering::before(const ProcessOrderKeys& a, const ProcessOrderKeys& b) const
{
    // Ties go to the higher CPU figure whatever the direction, so reversing a column does not
    // reverse its tied rows.
    auto fallback = [&] { return a.fallbackCPU > b.fallbackCPU; };
    switch (column_) {
    case ProcessSortColumn::name:
        if (auto decided = inDirection(a.nameKey, b.nameKey, ascending_)) {
            return *decided;
        }
        return a.pid < b.pid;
    case ProcessSortColumn::pid:
        return inDirection(a.pid, b.pid, ascending_).value_or(false);
    case ProcessSortColumn::status:
        // Sorts by the Polish raw words in any shown language: ascending puts idle ("Bezczynny")
        // before sleeping ("Uśpiony").
        return inDirection(a.status, b.status, ascending_).value_or(fallback());
    case ProcessSortColumn::cpu:
        return inDirection(a.cpu, b.cpu, ascending_).value_or(a.memory > b.memory);
    case ProcessSortColumn::memory:
        return inDirection(a.memory, b.memory, ascending_).value_or(fallback());
    case ProcessSortColumn::diskIO:
        return inDirection(a.diskBytesPerSec, b.diskBytesPerSec, ascending_).value_or(fallback());
    case ProcessSortColumn::energy:
        return inDirection(a.power, b.power, ascending_).value_or(fallback());
    case ProcessSortColumn::threads:
        return inDirection(a.threads, b.threads, ascending_).value_or(fallback());
    case ProcessSortColumn::user:
        if (auto decided = inDirection(a.userKey, b.userKey, ascending_)) {
            return *decided;
        }
        // Names that differ only in letter case have neither first.
        return a.userName == b.userName && a.nameKey < b.nameKey;
    }
    return false;
}

}
