/*
 * Picks a display name for the GPU by scanning the DRM card folders. Cards are gathered and sorted
 * first, then the first one with a readable usage or memory file decides the result through its
 * vendor id.
 */
#include "core/Platform/linux/DrmGpuProfileReader.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace orvantis {

namespace {

namespace fs = std::filesystem;

// Takes one digit only: card0 passes, card10 and card0-HDMI-A-1 fail on length.
bool isCardName(const std::string& name)
{
    return name.size() == 5 && name.starts_with("card") && std::isdigit(static_cast<unsigned char>(name[4]));
}

std::string vendorName(const fs::path& device)
{
    const auto vendor = linux_text::readFile(device / "vendor");
    // An unreadable vendor file leaves the id empty, so the generic name is returned.
    const std::string_view id = vendor ? linux_text::trim(*vendor) : std::string_view();
    if (id == "0x1002") {
        return "AMD Radeon GPU";
    }
    if (id == "0x8086") {
        return "Intel Integrated GPU";
    }
    if (id == "0x10de") {
        return "NVIDIA GPU";
    }
    return "Linux GPU";
}

}

std::optional<std::string> readDrmGpuProfileName(const fs::path& root)
{
    std::vector<fs::path> cards;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(linux_text::underRoot(root, "/sys/class/drm"), error)) {
        if (isCardName(entry.path().filename().string())) {
            cards.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the choice of card repeatable.
    std::sort(cards.begin(), cards.end());
    for (const auto& card : cards) {
        const fs::path device = card / "device";
        if (linux_text::readFile(device / "gpu_busy_percent")
            || linux_text::readFile(device / "mem_info_vram_total")) {
            return vendorName(device);
        }
    }
    return std::nullopt;
}

}
