// The system information page's hardware summary copy on the fixture's X desktop: what another program
// pastes (xclip reading the clipboard selection the page owns) is the text built from this machine's own
// tools.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/SystemInfo/SystemInfoHero.hpp"
#include "app/Views/SystemInfo/SystemInfoView.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/support/LocalStore.hpp"
#include "tests/integration/X11TestSupport.hpp"
#include "tests/support/MachineFacts.hpp"

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace orvantis {
namespace {

// The number of a size text such as "178,65 GB", in gigabytes.
double gigabytesIn(QString text)
{
    text.replace(',', '.');
    const double value = text.section(' ', 0, 0).toDouble();
    return text.endsWith("TB") ? value * 1024 : value;
}

TEST(SystemInfoClipboardOnX, AnotherProgramPastesTheHardwareSummaryOfThisMachine)
{
    auto client = test::openFixtureDesktop();
    ASSERT_TRUE(client);
    const test::MachineFacts facts = test::readMachineFacts();
    ASSERT_EQ(facts.problem, "");

    test::LocalStore local;
    TelemetryStore& store = *local.store;
    store.setLanguageSetting(AppLanguage::polish);
    SystemInfoView page(store);
    page.resize(1094, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    constexpr auto pl = ResolvedLanguage::pl;
    const SystemProfile& profile = store.systemProfile();
    const auto q = [](const std::string& text) { return QString::fromStdString(text); };
    // The model has no tool of its own: the profile's names stand in.
    const QString identifier = q(profile.localizedModelIdentifier(pl));
    // On a machine with core tiers the summary names them; a uniform one counts the logical cores.
    const QString cores = store.hardware().perfLevels.empty() ? q(facts.logicalCores) + " rdzeni"
                                                              : q(store.hardware().topologySummary(pl));
    QStringList lines{
        "Orvantis — " + q(facts.hostName),
        "Model: " + (profile.productName ? q(*profile.productName) : identifier) + " (" + identifier + ")",
        "Procesor: " + q(facts.cpuModel) + " (" + cores + ")",
        "Pamięć RAM: " + q(Formatters::gigabytes(facts.memoryBytes, 0, pl)),
        "Linux: " + q(facts.osPrettyName) + " (" + q(facts.osVersionID) + ") · " + q(facts.kernel),
    };
    if (profile.gpu)
        lines << "GPU: " + q(profile.gpu->name) +
                     (profile.gpu->coreCount ? QStringLiteral(" (%1 rdzeni)").arg(*profile.gpu->coreCount) : QString());
    const QString used = q(Formatters::bytes(facts.rootSize - facts.rootAvailable, pl));
    lines << "Dysk: " + used + " / " + q(Formatters::bytes(facts.rootSize, pl));

    HeroActionButton* copy = page.hero()->copyButton();
    ASSERT_EQ(copy->text(), "Kopiuj specyfikację");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copy->text(), "Skopiowano");
    const QString text = test::pastedClipboard();
    QStringList got = text.split('\n');
    ASSERT_EQ(got.size(), lines.size()) << text.toStdString();
    // Other programs write to the disk between the profile and df: the used size may move a little.
    const QString storage = got.takeLast();
    lines.removeLast();
    EXPECT_EQ(got, lines);
    EXPECT_TRUE(storage.endsWith(" / " + q(Formatters::bytes(facts.rootSize, pl)))) << storage.toStdString();
    EXPECT_NEAR(gigabytesIn(storage.section(": ", 1).section(" / ", 0, 0)), gigabytesIn(used), 0.5);
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.contains(',')) << "Polish sizes use a decimal comma";
}

}
}
