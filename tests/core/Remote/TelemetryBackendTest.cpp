/*
 * Runs the non-mandatory backend operations on a source that leaves them at their inherited
 * defaults, checking that they report absence or an error instead of throwing.
 */
#include "core/Remote/TelemetryBackend.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// A source with only the mandatory operations.
class MinimalSource final : public TelemetryBackend {
public:
    // No test here connects, so a stray call surfaces as an exception.
    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token) override { throw std::runtime_error("unused"); }
    TelemetryTickBundle nextSample(bool, bool, bool, std::stop_token) override { return {}; }
    ProcessActionResult terminateProcess(std::int32_t, bool, bool) override { return {}; }
    ProcessActionResult suspendProcess(std::int32_t, const std::string&) override { return {}; }
    ProcessActionResult resumeProcess(std::int32_t) override { return {}; }
    ProcessActionResult setProcessPriority(std::int32_t, ProcessPriorityTier, bool useSudo) override
    {
        lastUseSudo = useSudo;
        return {};
    }
    using TelemetryBackend::setProcessPriority;
    void disconnect() override {}

    // Stays empty until the priority override runs, which tells "called with false" apart from
    // "never called".
    std::optional<bool> lastUseSudo;
};

TEST(TelemetryBackend, DefaultsOfTheOptionalOperations)
{
    MinimalSource source;
    EXPECT_FALSE(source.fetchDeveloperContext(42, "x", std::nullopt));
    EXPECT_TRUE(source.fetchContainers().empty());
    const auto control = source.controlContainer("id", "/run/docker.sock", "stop");
    ASSERT_FALSE(control);
    EXPECT_EQ(control.error(), ProcessActionError::systemError(-1, "Not supported"));

    // Going through the base reference picks the two-argument overload, which has to forward to
    // the override with sudo off. An empty optional does not equal false, so the check below also
    // proves that the call arrived.
    TelemetryBackend& backend = source;
    EXPECT_TRUE(backend.setProcessPriority(42, ProcessPriorityTier::low));
    EXPECT_EQ(source.lastUseSudo, false);
}

}
}
