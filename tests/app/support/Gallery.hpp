#pragma once

// The gallery: views rendered offscreen in both languages and both appearances to
// <build>/gallery/<entry>-<pl|en>-<light|dark>.png, for people to look at and for the checks that
// nothing renders blank. Each page area registers its entries in a file of its own named
// tests/app/Views/**/<Area>Gallery.cpp, built into the one gallery test program:
//
//     ORVANTIS_GALLERY_ENTRY(bannerFailed, "banner-failed", [](GalleryScene& scene) {
//         scene.store.setConnectionState(...);
//         return std::make_unique<RemoteConnectionStatusBanner>(scene.store);
//     });

#include "tests/app/support/RecordedStore.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvantis::test {

// What an entry is made in: the real store over recorded telemetry, already sampled (its history
// holds at least 24 points) and stopped, with the language and appearance of this rendering.
struct GalleryScene {
    TelemetryStore& store;
    RecordedStore& recorded;
    AppLanguage language;
    bool dark;
};

struct GalleryEntry {
    // The file name stem, such as "window-expanded".
    std::string name;
    // Makes the widget to render at its own size (set the size inside when it matters).
    std::function<std::unique_ptr<QWidget>(GalleryScene&)> make;
    // The telemetry the store replays; the local recording when empty.
    std::function<Recording()> recording;
};

inline std::vector<GalleryEntry>& galleryEntries()
{
    static std::vector<GalleryEntry> entries;
    return entries;
}

struct GalleryRegistrar {
    explicit GalleryRegistrar(GalleryEntry entry) { galleryEntries().push_back(std::move(entry)); }
};

#define ORVANTIS_GALLERY_ENTRY(id, name, ...)                                                                  \
    static const ::orvantis::test::GalleryRegistrar galleryEntry_##id { ::orvantis::test::GalleryEntry { name, __VA_ARGS__, {} } }

#define ORVANTIS_GALLERY_ENTRY_WITH(id, name, recordingFunction, ...)                                         \
    static const ::orvantis::test::GalleryRegistrar galleryEntry_##id                                          \
    {                                                                                                           \
        ::orvantis::test::GalleryEntry { name, __VA_ARGS__, recordingFunction }                                 \
    }

}
