/*
 * Checks the four priority tiers from three sides: the values and titles they carry, the parsing
 * of a word back into a tier, and the JSON form. The raw word ties these together, since the id,
 * the parser and JSON are all expected to use the same lower-case text.
 */
#include "core/Models/ProcessPriorityTier.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvantis;

TEST(ProcessPriorityTier, TiersCarryTheirWordNiceValueAndTitles)
{
    struct Case {
        ProcessPriorityTier tier;
        std::string_view word;
        std::int32_t nice;
        std::string_view english;
        std::string_view polish;
    };
    const Case cases[] = {
        { ProcessPriorityTier::high, "high", -5, "High (-5)", "Wysoki (-5)" },
        { ProcessPriorityTier::normal, "normal", 0, "Normal (0)", "Normalny (0)" },
        { ProcessPriorityTier::low, "low", 10, "Low (+10)", "Niski (+10)" },
        { ProcessPriorityTier::eco, "eco", 19, "Eco (+19)", "Eco (+19)" },
    };
    // The loop indexes both lists side by side, so this has to be fatal: a shorter tier list would
    // be read past its end.
    ASSERT_EQ(allProcessPriorityTiers.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.word);
        EXPECT_EQ(allProcessPriorityTiers[index], c.tier);
        EXPECT_EQ(rawValue(c.tier), c.word);
        EXPECT_EQ(id(c.tier), c.word);
        EXPECT_EQ(niceValue(c.tier), c.nice);
        EXPECT_EQ(localizedTitle(c.tier, ResolvedLanguage::en), c.english);
        EXPECT_EQ(localizedTitle(c.tier, ResolvedLanguage::pl), c.polish);
        EXPECT_EQ(fromRawValue<ProcessPriorityTier>(c.word), c.tier);
    }
}

TEST(ProcessPriorityTier, OnlyTheExactWordsMakeATier)
{
    // Matching is exact. Other case, a blank at either end and the empty string give nullopt, not
    // a default tier.
    for (const auto* word : { "High", "HIGH", " high", "eco ", "", "idle" }) {
        EXPECT_EQ(fromRawValue<ProcessPriorityTier>(word), std::nullopt) << word;
    }
}

TEST(ProcessPriorityTier, JsonCarriesTheRawValue)
{
    EXPECT_EQ(nlohmann::json(ProcessPriorityTier::eco).dump(), "\"eco\"");
    EXPECT_EQ(nlohmann::json::parse("\"low\"").get<ProcessPriorityTier>(), ProcessPriorityTier::low);
    // An unknown word and a value that is not a string at all raise the same exception type.
    EXPECT_THROW(
        (void)nlohmann::json::parse("\"Low\"").get<ProcessPriorityTier>(), nlohmann::json::type_error);
    EXPECT_THROW((void)nlohmann::json::parse("10").get<ProcessPriorityTier>(), nlohmann::json::type_error);
}
