// Renders every registered gallery entry (see tests/app/support/Gallery.hpp) in Polish and English,
// light and dark, and checks that each image shows something over the backdrop. ORVANTIS_GALLERY_ONLY
// limits a run to the entries whose name contains it, for a quick look at one area.
#include "tests/app/support/Gallery.hpp"

#include "app/Design/AmbientBackdrop.hpp"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis::test {
namespace {

QString galleryFolder()
{
    const QString folder = QStringLiteral(ORVANTIS_BINARY_DIR "/gallery");
    QDir().mkpath(folder);
    return folder;
}

// The share of pixels that differ clearly from the backdrop alone.
double paintedShare(const QImage& image, const QImage& backdrop)
{
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor a = image.pixelColor(x, y);
            const QColor b = backdrop.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 30)
                ++differing;
        }
    return double(differing) / std::max(1, image.width() * image.height());
}

TEST(GalleryTest, EveryEntryRendersInBothLanguagesAndAppearances)
{
    ASSERT_FALSE(galleryEntries().empty());
    const QString only = qEnvironmentVariable("ORVANTIS_GALLERY_ONLY");
    for (const GalleryEntry& entry : galleryEntries()) {
        if (!QString::fromStdString(entry.name).contains(only))
            continue;
        for (const AppLanguage language : {AppLanguage::polish, AppLanguage::english}) {
            for (const bool dark : {false, true}) {
                const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(galleryFolder(), QString::fromStdString(entry.name),
                                             language == AppLanguage::polish ? QStringLiteral("pl") : QStringLiteral("en"),
                                             dark ? QStringLiteral("dark") : QStringLiteral("light"));
                SCOPED_TRACE(file.toStdString());
                auto recorded = makeRecordedStore(entry.recording ? entry.recording() : recordedTelemetry());
                TelemetryStore& store = **recorded;
                store.setLanguageSetting(language);
                store.setAppearanceMode(dark ? AppAppearance::dark : AppAppearance::light);
                store.start();
                ASSERT_TRUE(waitUntil([&] { return store.history().size() >= 24 && store.processCount() > 0; }));
                store.stop();

                GalleryScene scene{store, *recorded, language, dark};
                std::unique_ptr<QWidget> widget = entry.make(scene);
                ASSERT_NE(widget, nullptr);
                if (widget->size() == QSize(640, 480) || widget->size().isEmpty())
                    widget->resize(widget->sizeHint().expandedTo(QSize(16, 16)));
                widget->show();
                QCoreApplication::processEvents();
                QTest::qWait(30);

                const int margin = widget->isWindow() && widget->size().width() > 900 ? 0 : 16;
                QImage backdrop(widget->size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
                {
                    QPainter painter(&backdrop);
                    AmbientBackdrop::paint(painter, QRectF(backdrop.rect()), dark);
                }
                QImage image = backdrop.copy();
                // A first paint makes what a page builds only once it is seen (a row's buttons): draw once,
                // let that happen, then take the picture a person sees a moment later.
                widget->render(&image, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
                QCoreApplication::processEvents();
                image = backdrop.copy();
                widget->render(&image, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
                EXPECT_TRUE(image.save(file));
                EXPECT_GT(paintedShare(image, backdrop), 0.002) << "renders blank";
                widget.reset();
                recorded.reset();
                QCoreApplication::processEvents();
            }
        }
    }
}

}
}
