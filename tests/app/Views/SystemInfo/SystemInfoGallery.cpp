/*
 * Registers two gallery scenes of the system information page, one of them over the laptop
 * recording, both built by one function at a fixed size.
 */
#include "app/Views/SystemInfo/SystemInfoView.hpp"
#include "tests/app/Views/SystemInfo/SystemInfoTestData.hpp"
#include "tests/app/support/Gallery.hpp"

namespace orvantis::test {
namespace {

std::unique_ptr<QWidget> page(GalleryScene& scene)
{
    auto made = std::make_unique<SystemInfoView>(scene.store);
    made->resize(1094, 1500);
    return made;
}

ORVANTIS_GALLERY_ENTRY(systemInfoLocal, "system-info", page);
ORVANTIS_GALLERY_ENTRY_WITH(systemInfoLaptop, "system-info-laptop", laptopRecording, page);

}
}
