#pragma once

#include "core/Models/TelemetryModels.hpp"
#include "core/Platform/NetworkInterfaceReader.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvantis
{

// Interfaces, their rates since the previous sample and the bytes moved since construction.
// Not synchronised: one caller at a time.
class NetworkMetricsCollector
{
public:
    // Reads this machine.
    NetworkMetricsCollector();
    explicit NetworkMetricsCollector(std::shared_ptr<const NetworkInterfaceReader> reader);

    NetworkSnapshot sample();

private:
    struct PreviousCounter {
        std::uint64_t rxBytes = 0;
        std::uint64_t txBytes = 0;
        std::uint64_t timestampNanos = 0;
    };

    static std::optional<std::string> numericAddress(const sockaddr_storage& address);
    std::optional<std::string> cachedNumericAddress(const sockaddr_storage& address);
    static std::string friendlyInterfaceName(std::string_view name);

    std::shared_ptr<const NetworkInterfaceReader> reader_;
    std::unordered_map<std::string, PreviousCounter> previousByInterface;
    std::uint64_t sessionRxBytes = 0;
    std::uint64_t sessionTxBytes = 0;
    // Addresses as written out, by their bytes.
    std::unordered_map<std::string, std::optional<std::string>> addressTexts_;
};

}
