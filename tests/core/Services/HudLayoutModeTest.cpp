/*
 * Pins the stored words, titles and symbols of the HUD layouts, and checks that JSON uses the same
 * words. A changed word would make values stored under the old one unreadable.
 */
#include "core/Services/HudLayoutMode.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvantis;

TEST(HudLayoutMode, StoredWordsTitlesAndSymbols)
{
    struct Row {
        HudLayoutMode mode;
        const char* word;
        const char* english;
        const char* polish;
        const char* symbol;
    };
    const Row rows[] = {
        { HudLayoutMode::microPill, "microPill", "Micro Pill", "Mikro pigułka", "capsule.fill" },
        { HudLayoutMode::compactBars, "compactBars", "Compact Bars", "Kompaktowe słupki", "chart.bar.fill" },
        { HudLayoutMode::aiDev, "aiDev", "AI / Dev HUD", "AI / Dev HUD", "cpu.fill" },
    };
    // Fatal because the loop uses one index for both lists; with unequal sizes it would skip a
    // layout or read past the end.
    ASSERT_EQ(allHudLayoutModes.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(allHudLayoutModes[i], row.mode);
        EXPECT_EQ(rawValue(row.mode), row.word);
        EXPECT_EQ(id(row.mode), row.word);
        EXPECT_EQ(fromRawValue<HudLayoutMode>(row.word), row.mode);
        EXPECT_EQ(localizedTitle(row.mode, ResolvedLanguage::en), row.english);
        EXPECT_EQ(localizedTitle(row.mode, ResolvedLanguage::pl), row.polish);
        EXPECT_EQ(systemImage(row.mode), row.symbol);
    }
    // Lookup is case-sensitive, and an unknown word gives nullopt instead of a default layout.
    EXPECT_EQ(fromRawValue<HudLayoutMode>("MicroPill"), std::nullopt);
    EXPECT_EQ(fromRawValue<HudLayoutMode>(""), std::nullopt);
}

TEST(HudLayoutMode, JsonIsTheStoredWordAndRejectsOthers)
{
    const nlohmann::json encoded = HudLayoutMode::aiDev;
    EXPECT_EQ(encoded.dump(), "\"aiDev\"");
    EXPECT_EQ(nlohmann::json::parse("\"microPill\"").get<HudLayoutMode>(), HudLayoutMode::microPill);
    // Unlike fromRawValue, decoding throws on a bad word. A number is refused too, so 2 is not
    // taken as the position of aiDev.
    EXPECT_THROW(nlohmann::json::parse("\"MicroPill\"").get<HudLayoutMode>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json::parse("2").get<HudLayoutMode>(), nlohmann::json::exception);
}
