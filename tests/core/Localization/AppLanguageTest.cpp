/*
 * Checks how the display language, English or Polish, is picked from a list of preferred
 * languages, a stored word or the locale variables. The environment test goes through
 * LocaleEnvironment, which clears those variables first so that the machine's own settings cannot
 * change the result. Its steps build on each other: a variable set earlier stays in force until it
 * is overwritten.
 */
#include "core/Localization/AppLanguage.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace orvantis;

namespace {

// Sets the locale variables for one test and puts the old ones back.
class LocaleEnvironment {
public:
    // Copies each value before unsetting it. An unset variable is saved as no value, which keeps
    // it apart from one set to an empty string.
    LocaleEnvironment()
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    // Covers the variables that are cleared and restored; one left out would let the machine's
    // value into the test.
    static constexpr const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}

// Matching looks at the start of the first entry in any letter case, so "plx" counts as Polish
// too. Later entries do not count, and an empty list gives English.
TEST(AppLanguage, ResolvesFromFirstPreferredLanguageOnly)
{
    EXPECT_EQ(resolvedLanguageFrom({}), ResolvedLanguage::en);
    EXPECT_EQ(resolvedLanguageFrom({ "PL-pl" }), ResolvedLanguage::pl);
    EXPECT_EQ(resolvedLanguageFrom({ "en-GB", "pl-PL" }), ResolvedLanguage::en);
    EXPECT_EQ(resolvedLanguageFrom({ "plx" }), ResolvedLanguage::pl);
}

// Unlike the preferred languages, stored words are case-sensitive, and an unknown word gives no
// value.
TEST(AppLanguage, StoredWordsMatchExactly)
{
    EXPECT_FALSE(fromRawValue<AppLanguage>("PL"));
    EXPECT_FALSE(fromRawValue<AppLanguage>("Polish"));
    EXPECT_EQ(fromRawValue<AppLanguage>("pl"), AppLanguage::polish);
    EXPECT_EQ(fromRawValue<AppLanguage>("system"), AppLanguage::system);
    EXPECT_EQ(fromRawValue<ResolvedLanguage>("en"), ResolvedLanguage::en);
    EXPECT_FALSE(fromRawValue<ResolvedLanguage>("EN"));
    EXPECT_EQ(shortCode(ResolvedLanguage::pl), "PL");
}

TEST(AppLanguage, SystemLanguageComesFromTheEnvironment)
{
    LocaleEnvironment env;
    EXPECT_TRUE(preferredLanguagesFromEnvironment().empty());
    EXPECT_EQ(systemDefaultLanguage(), ResolvedLanguage::en);

    env.set("LANG", "pl_PL.UTF-8");
    EXPECT_EQ(systemDefaultLanguage(), ResolvedLanguage::pl);
    EXPECT_EQ(resolved(AppLanguage::system), ResolvedLanguage::pl);
    EXPECT_EQ(resolved(AppLanguage::english), ResolvedLanguage::en);
    EXPECT_EQ(displayName(AppLanguage::system, ResolvedLanguage::pl), "Systemowy (PL)");

    // LANGUAGE is a colon-separated list that outranks LANG, so its first entry wins although LANG
    // still says Polish.
    env.set("LANGUAGE", "en_GB:pl");
    EXPECT_EQ(systemDefaultLanguage(), ResolvedLanguage::en);
    EXPECT_EQ(displayName(AppLanguage::system, ResolvedLanguage::en), "System (EN)");

    // LANGUAGE is ignored while the locale itself is C.
    env.set("LC_ALL", "C");
    env.set("LANGUAGE", "pl");
    EXPECT_EQ(systemDefaultLanguage(), ResolvedLanguage::en);

    // POSIX is another name for the C locale, so the list is empty although LANG and LANGUAGE both
    // still name Polish.
    env.set("LC_ALL", "POSIX");
    EXPECT_TRUE(preferredLanguagesFromEnvironment().empty());
    // Each language is named in its own words, whatever the display language is.
    EXPECT_EQ(displayName(AppLanguage::polish, ResolvedLanguage::en), "Polski");
    EXPECT_EQ(displayName(AppLanguage::english, ResolvedLanguage::pl), "English");
}
