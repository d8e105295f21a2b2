#include "core/Remote/TelemetryBackend.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace {

// A source that implements only the mandatory operations.
class MinimalBackend final : public TelemetryBackend {
public:
    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token) override { throw std::runtime_error("unused"); }
    TelemetryTickBundle nextSample(bool, bool, bool, std::stop_token) override { return {}; }
    ProcessActionResult terminateProcess(std::int32_t, bool, bool) override { return {}; }
    ProcessActionResult suspendProcess(std::int32_t, const std::string&) override { return {}; }
    ProcessActionResult resumeProcess(std::int32_t) override { return {}; }
    ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool useSudo) override
    {
        lastPriority = { pid, tier, useSudo };
        return {};
    }
    void disconnect() override { }

    std::tuple<std::int32_t, ProcessPriorityTier, bool> lastPriority { 0, ProcessPriorityTier::normal, true };
};

}

TEST(TelemetryBackend, OptionalOperationsAnswerWithTheirDefaults)
{
    MinimalBackend backend;
    TelemetryBackend& source = backend;
    EXPECT_FALSE(source.fetchDeveloperContext(42, "node", std::nullopt));
    EXPECT_TRUE(source.fetchContainers().empty());
    const auto control = source.controlContainer("abc", "/run/podman/podman.sock", "stop");
    ASSERT_FALSE(control);
    EXPECT_EQ(control.error(), ProcessActionError::systemError(-1, "Not supported"));
    EXPECT_TRUE(source.setProcessPriority(7, ProcessPriorityTier::eco));
    EXPECT_EQ(backend.lastPriority, std::make_tuple(7, ProcessPriorityTier::eco, false));
}
