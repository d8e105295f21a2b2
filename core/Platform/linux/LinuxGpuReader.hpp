#pragma once

#include "core/Platform/GpuReader.hpp"

#include <filesystem>

namespace orvantis
{

// nvidia-smi when it is installed, and the DRM card of readDrmGpuCard below a root folder.
class LinuxGpuReader final : public GpuReader
{
public:
    // Looks nvidia-smi up in $PATH once.
    explicit LinuxGpuReader(std::filesystem::path root = "/");
    // nvidiaSmi: the program to run in its place, or none.
    LinuxGpuReader(std::filesystem::path root, std::optional<std::string> nvidiaSmi);

    std::optional<std::vector<std::string>> readNvidiaSmi() override;
    std::optional<DrmGpuCard> readDrmCard() override;

private:
    std::filesystem::path root_;
    std::optional<std::string> nvidiaSmi_;
};

}
