#pragma once

#include "core/Platform/KernelIdentity.hpp"

#include <filesystem>

namespace orvantis
{

// The live root asks uname(2); any other root reads the same facts from its
// proc/sys/kernel/{ostype,osrelease,arch,hostname}, so recorded trees carry them as files.
KernelIdentity readKernelIdentity(const std::filesystem::path& root = "/");

}
