/*
 * Builds one temperature and fan snapshot from several sources. sample() fills fixed buffers
 * through the C bridge, reads the battery gauge and passes both on with the caller's SSD value;
 * fromReadings() then does the rest without touching the system. It labels the sensors, fills gaps
 * from the battery and SSD values, derives the summary figures and sorts last. Nothing is kept
 * between calls.
 */
#include "core/Collectors/ThermalSensorsCollector.hpp"

#include "core/Platform/BatteryTemperatureReader.hpp"
#include "core/Platform/FixedText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace orvantis
{
namespace
{

// Sizes the bridge's buffer and also caps how many records fromReadings() looks at.
constexpr int sensorSlots = 128;
constexpr int fanSlots = 8;
constexpr std::string_view batteryGaugeID = "iokit-battery";
constexpr std::string_view ssdHealthID = "nvme-smart-ssd";

std::optional<double> mean(const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

// The pointer leads into the vector, so adding or sorting readings makes it unusable. First means
// first in the current order.
const TemperatureSensorReading* firstOf(
    const std::vector<TemperatureSensorReading>& readings, SensorCategory category)
{
    const auto found = std::ranges::find(readings, category, &TemperatureSensorReading::category);
    return found == readings.end() ? nullptr : &*found;
}

}

// The match is case-sensitive: "Tp01" gives the cpu category and the label "CPU Core (Tp01)".
// Unknown or shorter keys fall to the soc category.
std::pair<SensorCategory, std::string> ThermalSensorsCollector::classifySMCKey(std::string_view key)
{
    struct Rule {
        std::array<std::string_view, 4> prefixes;
        SensorCategory category;
        std::string_view label;
    };
    static constexpr std::array<Rule, 5> rules { {
        { { "Tp", "Tc", "Te" }, SensorCategory::cpu, "CPU Core (" },
        { { "Tg" }, SensorCategory::gpu, "GPU Die (" },
        { { "TN" }, SensorCategory::ssd, "SSD / NAND (" },
        { { "TB" }, SensorCategory::battery, "Battery (" },
        { { "Ts", "TW", "TH", "Ta" }, SensorCategory::enclosure, "Chassis / Airflow (" },
    } };
    const std::string_view head = key.substr(0, std::min<std::size_t>(2, key.size()));
    for (const Rule& rule : rules) {
        for (std::string_view prefix : rule.prefixes) {
            // Rules with fewer than four prefixes leave empty slots, which are passed over here.
            if (!prefix.empty() && head.size() == 2 && head == prefix)
                return { rule.category, std::string(rule.label) + std::string(key) + ")" };
        }
    }
    return { SensorCategory::soc, "SoC / PMU (" + std::string(key) + ")" };
}

std::optional<double> ThermalSensorsCollector::readBatteryTemperatureCelsius(
    const std::filesystem::path& root)
{
    const auto tenths = readBatteryTemperatureTenths(root);
    if (!tenths)
        return std::nullopt;
    // The gauge counts tenths of a degree: 312 is 31.2, while 900 is 90.0 and is dropped as
    // implausible.
    const double celsius = static_cast<double>(*tenths) / 10.0;
    if (celsius >= 10.0 && celsius <= 75.0)
        return celsius;
    return std::nullopt;
}

ThermalState ThermalSensorsCollector::thermalStateFor(
    std::optional<double> hottestCPU, std::optional<double> gpuCelsius)
{
    // The GPU counts only when there is no CPU value: a CPU at 50 with a GPU at 95 is nominal.
    const double hottest = hottestCPU.value_or(gpuCelsius.value_or(0.0));
    // Tested from the highest limit down, so 85 fails 92, passes 80 and is serious.
    if (hottest >= 92)
        return ThermalState::critical;
    if (hottest >= 80)
        return ThermalState::serious;
    if (hottest >= 68)
        return ThermalState::fair;
    return ThermalState::nominal;
}

ThermalSnapshot ThermalSensorsCollector::fromReadings(std::span<const OrvantisSMCSensor> sensors,
    std::span<const OrvantisSMCFan> fans, std::optional<double> batteryCelsius,
    std::optional<double> cachedSSDTemperature, Instant now)
{
    ThermalSnapshot snapshot;
    snapshot.timestamp = now;
    auto& readings = snapshot.sensors;
    for (const OrvantisSMCSensor& record :
        sensors.first(std::min<std::size_t>(sensors.size(), sensorSlots))) {
        const std::string key = textFromFixedBuffer(record.key, sizeof record.key);
        // A NaN would spoil the averages and break the ordering that the sort at the end relies
        // on.
        if (key.empty() || !std::isfinite(record.celsius))
            continue;
        auto [category, label] = classifySMCKey(key);
        readings.push_back({ "smc-" + key, std::move(label), category, record.celsius });
    }
    for (const OrvantisSMCFan& record : fans.first(std::min<std::size_t>(fans.size(), fanSlots))) {
        // Negative speeds become 0. A maximum below the minimum is replaced by the minimum: 1200
        // and 0 give a maximum of 1200.
        snapshot.fans.push_back({ record.index, std::max(record.currentRPM, 0.0),
            std::max(record.minRPM, 0.0), record.minRPM <= record.maxRPM ? record.maxRPM : record.minRPM });
    }

    // The gauge joins the list only when no sensor reported a battery, which avoids listing it
    // twice.
    if (batteryCelsius && firstOf(readings, SensorCategory::battery) == nullptr)
        readings.push_back({ std::string(batteryGaugeID), "Battery (SmartBattery)", SensorCategory::battery,
            *batteryCelsius });

    const TemperatureSensorReading* smcSSD = firstOf(readings, SensorCategory::ssd);
    // The value is copied out because the push_back below may move the readings and leave smcSSD
    // dangling.
    const std::optional<double> smcSSDCelsius = smcSSD ? std::optional(smcSSD->celsius) : std::nullopt;
    // Both limits are exclusive. A sensor wins the summary but the cached value is still listed:
    // 41 from the sensor and 38 cached give an ssdCelsius of 41 and two readings.
    if (cachedSSDTemperature && *cachedSSDTemperature > 5 && *cachedSSDTemperature < 120) {
        snapshot.ssdCelsius = smcSSDCelsius.value_or(*cachedSSDTemperature);
        if (std::ranges::find(readings, ssdHealthID, &TemperatureSensorReading::id) == readings.end())
            readings.push_back(
                { std::string(ssdHealthID), "NVMe SSD (SMART)", SensorCategory::ssd, *cachedSSDTemperature });
    } else {
        snapshot.ssdCelsius = smcSSDCelsius;
    }

    std::vector<double> cpuValues;
    std::vector<double> gpuValues;
    for (const auto& reading : readings) {
        if (reading.category == SensorCategory::cpu)
            cpuValues.push_back(reading.celsius);
        else if (reading.category == SensorCategory::gpu)
            gpuValues.push_back(reading.celsius);
    }
    snapshot.cpuAverageCelsius = mean(cpuValues);
    // std::ranges::max must not be given an empty range; without CPU readings the maximum stays
    // unset.
    if (!cpuValues.empty())
        snapshot.cpuMaxCelsius = std::ranges::max(cpuValues);
    snapshot.gpuAverageCelsius = mean(gpuValues);
    const TemperatureSensorReading* battery = firstOf(readings, SensorCategory::battery);
    // Here the gauge comes first and a battery sensor is the fallback, even if the list shows only
    // the sensor.
    snapshot.batteryCelsius = batteryCelsius ? batteryCelsius
        : battery                            ? std::optional(battery->celsius)
                                             : std::nullopt;
    // Judged on the hottest CPU sensor but on the average of the GPU sensors.
    snapshot.thermalState = thermalStateFor(snapshot.cpuMaxCelsius, snapshot.gpuAverageCelsius);

    // Comes last because it moves the elements that the battery pointer leads to. Readings are
    // grouped by category, hottest first, and equal temperatures keep the order they were read in.
    std::ranges::stable_sort(
        readings, [](const TemperatureSensorReading& left, const TemperatureSensorReading& right) {
            if (left.category != right.category)
                return rawValue(left.category) < rawValue(right.category);
            return left.celsius > right.celsius;
        });
    return snapshot;
}

ThermalSnapshot ThermalSensorsCollector::sample(
    std::optional<double> cachedSSDTemperature, const std::filesystem::path& root)
{
    std::array<OrvantisSMCSensor, sensorSlots> sensors {};
    std::array<OrvantisSMCFan, fanSlots> fans {};
    std::int32_t sensorCount = 0;
    std::int32_t fanCount = 0;
    const std::string rootText = root.string();
    // A failed bridge read gives no sensors and no fans, but the battery and SSD values still
    // reach the snapshot.
    if (!orvantis_read_smc_sensors_at(
            rootText.c_str(), sensors.data(), sensorSlots, &sensorCount, fans.data(), fanSlots, &fanCount)) {
        sensorCount = 0;
        fanCount = 0;
    }
    // Taking more elements than the array holds is undefined, so the reported count is held
    // between 0 and 128.
    const auto sensorsRead = std::span<const OrvantisSMCSensor>(sensors).first(
        static_cast<std::size_t>(std::clamp(sensorCount, 0, sensorSlots)));
    const auto fansRead = std::span<const OrvantisSMCFan>(fans).first(
        static_cast<std::size_t>(std::clamp(fanCount, 0, fanSlots)));
    return fromReadings(sensorsRead, fansRead, readBatteryTemperatureCelsius(root), cachedSSDTemperature,
        std::chrono::system_clock::now());
}

}
