/*
 * Converts a flight frame to compact JSON and back, reporting failures as text instead of a
 * partial result. Two tables tie each JSON key to a frame member, and both directions loop over
 * them, so they agree on the format. Encoding refuses non-finite figures before anything is
 * written. Decoding checks presence, type and range for each expected key and stops at the first
 * problem; keys it does not know are ignored.
 */
#include "core/Models/FlightFramePayload.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace orvantis {

namespace {

using Json = nlohmann::json;

// Pairs a key with a pointer to member, so one loop can serve all float fields. A new row takes
// part in encoding and decoding at once, but payloads stored before it then fail with a missing
// key, as they do after a key is renamed.
struct FloatField {
    const char* key;
    float FlightFrame::*member;
};

constexpr FloatField floatFields[] = {
    { "cpuTotal", &FlightFrame::cpuTotal },
    { "cpuSuper", &FlightFrame::cpuSuper },
    { "cpuPerf", &FlightFrame::cpuPerf },
    { "cpuEff", &FlightFrame::cpuEff },
    { "memUsedMB", &FlightFrame::memUsedMB },
    { "memPressurePct", &FlightFrame::memPressurePct },
    { "swapUsedMB", &FlightFrame::swapUsedMB },
    { "gpuUtilPct", &FlightFrame::gpuUtilPct },
    { "diskReadMBps", &FlightFrame::diskReadMBps },
    { "diskWriteMBps", &FlightFrame::diskWriteMBps },
    { "netRxMBps", &FlightFrame::netRxMBps },
    { "netTxMBps", &FlightFrame::netTxMBps },
    { "maxTempC", &FlightFrame::maxTempC },
    { "packageWatts", &FlightFrame::packageWatts },
};

struct ListField {
    const char* key;
    std::vector<FlightProcessSample> FlightFrame::*member;
};

constexpr ListField listFields[] = {
    { "topCPU", &FlightFrame::topCPU },
    { "topMemory", &FlightFrame::topMemory },
    { "topDisk", &FlightFrame::topDisk },
};

Json encodeList(const std::vector<FlightProcessSample>& samples)
{
    Json list = Json::array();
    for (const auto& sample : samples) {
        // A braced list of pairs that start with a string becomes a JSON object, not an array.
        list.push_back(Json { { "pid", sample.pid }, { "name", sample.name }, { "value", sample.value } });
    }
    return list;
}

using Failure = std::unexpected<std::string>;

// Null means that the key is absent. A key holding JSON null gives a valid pointer instead, so it
// is reported as the wrong type and not as missing. The pointer refers into object and is valid
// only while that lives.
const Json* member(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// An integral number within [low, high]; "2.0" counts, "2.5" does not.
std::expected<std::int64_t, std::string> integer(const Json* value, const char* key, std::int64_t low,
    std::int64_t high)
{
    if (value == nullptr) {
        return Failure(fmt::format("missing key \"{}\"", key));
    }
    std::int64_t result = 0;
    // Must come before the next test, because is_number_integer is true for unsigned values too.
    // Values above the signed maximum are rejected here, as the cast would turn them negative.
    if (value->is_number_unsigned()) {
        const auto raw = value->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Failure(fmt::format("\"{}\" is out of range", key));
        }
        result = static_cast<std::int64_t>(raw);
    } else if (value->is_number_integer()) {
        result = value->get<std::int64_t>();
    } else if (value->is_number_float()) {
        // "1e3" arrives as a float and gives 1000. The range test is written negated so that NaN,
        // which fails every comparison, is rejected as well.
        const double raw = value->get<double>();
        // 2^63 is exact in a double; the range check comes before the conversion.
        if (!(raw >= -9223372036854775808.0 && raw < 9223372036854775808.0) || std::trunc(raw) != raw) {
            return Failure(fmt::format("\"{}\" is not an integer", key));
        }
        result = static_cast<std::int64_t>(raw);
    } else {
        return Failure(fmt::format("\"{}\" is not a number", key));
    }
    // The caller's bounds apply to all three number forms. For a pid they are those of a 32-bit
    // integer, so 2147483648 fails here and the later narrowing cast loses nothing.
    if (result < low || result > high) {
        return Failure(fmt::format("\"{}\" is out of range", key));
    }
    return result;
}

std::expected<double, std::string> number(const Json* value, const char* key)
{
    if (value == nullptr) {
        return Failure(fmt::format("missing key \"{}\"", key));
    }
    if (!value->is_number()) {
        return Failure(fmt::format("\"{}\" is not a number", key));
    }
    const double result = value->get<double>();
    if (!std::isfinite(result)) {
        return Failure(fmt::format("\"{}\" is not finite", key));
    }
    return result;
}

std::expected<float, std::string> number32(const Json* value, const char* key)
{
    auto wide = number(value, key);
    if (!wide) {
        return Failure(wide.error());
    }
    // Tested while still a double, because converting a value outside the float range is
    // undefined. 1e39 is refused; 0.1 passes and is rounded to a float.
    if (std::fabs(*wide) > static_cast<double>(std::numeric_limits<float>::max())) {
        return Failure(fmt::format("\"{}\" does not fit a 32-bit float", key));
    }
    return static_cast<float>(*wide);
}

std::expected<std::string, std::string> text(const Json* value, const char* key)
{
    if (value == nullptr) {
        return Failure(fmt::format("missing key \"{}\"", key));
    }
    if (!value->is_string()) {
        return Failure(fmt::format("\"{}\" is not a string", key));
    }
    return value->get<std::string>();
}

std::expected<std::vector<FlightProcessSample>, std::string> decodeList(const Json* value, const char* key)
{
    if (value == nullptr) {
        return Failure(fmt::format("missing key \"{}\"", key));
    }
    if (!value->is_array()) {
        return Failure(fmt::format("\"{}\" is not an array", key));
    }
    std::vector<FlightProcessSample> samples;
    samples.reserve(value->size());
    for (const Json& entry : *value) {
        if (!entry.is_object()) {
            return Failure(fmt::format("an entry of \"{}\" is not an object", key));
        }
        FlightProcessSample sample;
        // All three fields are read before any is checked, and the first failure in the order pid,
        // name, value is reported. An entry of "topCPU" without a pid gives: in "topCPU": missing
        // key "pid".
        auto pid = integer(member(entry, "pid"), "pid", std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max());
        auto name = text(member(entry, "name"), "name");
        auto figure = number(member(entry, "value"), "value");
        if (!pid || !name || !figure) {
            return Failure(fmt::format("in \"{}\": {}", key,
                !pid ? pid.error() : (!name ? name.error() : figure.error())));
        }
        sample.pid = static_cast<std::int32_t>(*pid);
        sample.name = std::move(*name);
        sample.value = *figure;
        samples.push_back(std::move(sample));
    }
    return samples;
}

bool hasNonFinite(const std::vector<FlightProcessSample>& samples)
{
    for (const auto& sample : samples) {
        if (!std::isfinite(sample.value)) {
            return true;
        }
    }
    return false;
}

}

std::expected<std::string, std::string> encodeFlightFramePayload(const FlightFrame& frame)
{
    Json object = Json::object();
    object["timestampMs"] = frame.timestampMs;
    object["hostId"] = frame.hostId;
    for (const auto& field : floatFields) {
        const float figure = frame.*field.member;
        // The JSON library writes NaN and infinity as null, which decoding would reject as not a
        // number, so such a frame is refused here.
        if (!std::isfinite(figure)) {
            return Failure(fmt::format("\"{}\" is not finite", field.key));
        }
        // Widened exactly, so the stored number reads back to the same 32-bit value.
        object[field.key] = static_cast<double>(figure);
    }
    for (const auto& field : listFields) {
        const auto& samples = frame.*field.member;
        // List values need the same check, made before encodeList, which has no way to report an
        // error.
        if (hasNonFinite(samples)) {
            return Failure(fmt::format("a value in \"{}\" is not finite", field.key));
        }
        object[field.key] = encodeList(samples);
    }
    // Bytes that are not UTF-8 (a process name read raw from the system) become U+FFFD instead of
    // losing the whole frame.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<FlightFrame, std::string> decodeFlightFramePayload(std::string_view payload)
{
    // The last argument turns exceptions off, so malformed text gives a discarded value, tested
    // next, instead of a throw.
    const Json object = Json::parse(payload.begin(), payload.end(), nullptr, false);
    if (object.is_discarded()) {
        return Failure("not JSON");
    }
    if (!object.is_object()) {
        return Failure("not a JSON object");
    }
    // Filled step by step but returned only after every field has passed, so an early return drops
    // the partial frame.
    FlightFrame frame;
    // The full 64-bit range is accepted; FlightFrame::timestamp() clamps extreme times when they
    // are converted.
    auto timestamp = integer(member(object, "timestampMs"), "timestampMs",
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    if (!timestamp) {
        return Failure(timestamp.error());
    }
    frame.timestampMs = *timestamp;
    auto host = text(member(object, "hostId"), "hostId");
    if (!host) {
        return Failure(host.error());
    }
    frame.hostId = std::move(*host);
    for (const auto& field : floatFields) {
        auto figure = number32(member(object, field.key), field.key);
        if (!figure) {
            return Failure(figure.error());
        }
        frame.*field.member = *figure;
    }
    for (const auto& field : listFields) {
        auto samples = decodeList(member(object, field.key), field.key);
        if (!samples) {
            return Failure(samples.error());
        }
        frame.*field.member = std::move(*samples);
    }
    return frame;
}

}
