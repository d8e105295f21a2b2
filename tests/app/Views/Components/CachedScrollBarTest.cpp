/*
 * Runs a plain scroll bar and the caching one through the same sequence of changes and compares
 * their pixels after each step. State builds up from step to step, so the order of the table
 * matters, and a picture the cached bar failed to renew shows up as a difference at the step that
 * made it stale.
 */
#include "app/Views/Components/CachedScrollBar.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <QImage>

#include <functional>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// The image starts with undefined memory, so it is cleared first. Empty render flags leave out the
// window background and child widgets, so only the bar's own painting is compared.
QImage rendered(QScrollBar& bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

class CachedScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
};

// The kept picture follows every change a page's scroll bar sees: each step leaves it drawn as the
// style draws a plain scroll bar in the same state.
TEST_F(CachedScrollBarTest, LooksLikeThePlainBarThroughEveryChange)
{
    QScrollBar plain(Qt::Vertical);
    CachedScrollBar cached(Qt::Vertical);
    struct Step {
        const char* name;
        std::function<void(QScrollBar&)> apply;
    };
    // Changes are applied on top of earlier ones: the last step scrolls to 4000, the maximum set
    // by the longer page.
    const Step steps[] = {
        {"first paint", [](QScrollBar& bar) {
             bar.resize(14, 600);
             bar.setRange(0, 1200);
             bar.setPageStep(600);
         }},
        {"scrolled", [](QScrollBar& bar) { bar.setValue(700); }},
        {"longer page", [](QScrollBar& bar) { bar.setRange(0, 4000); }},
        {"taller window", [](QScrollBar& bar) { bar.resize(14, 840); }},
        {"larger page step", [](QScrollBar& bar) { bar.setPageStep(900); }},
        {"disabled", [](QScrollBar& bar) { bar.setEnabled(false); }},
        {"enabled at the end", [](QScrollBar& bar) {
             bar.setEnabled(true);
             bar.setValue(bar.maximum());
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(plain);
        step.apply(cached);
        // Rendering inside the loop matters, since it gives the cached bar a picture that the next
        // step must invalidate.
        EXPECT_EQ(rendered(cached), rendered(plain));
    }
}

}
}
