#pragma once

#include "tests/support/ProgramOutput.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orvantis::test
{

// The Podman API service that the "podman" CTest fixture starts (peers/podman-start.sh).
struct PodmanPeer {
    std::filesystem::path folder;
    std::string unavailable; // why Podman cannot run on this machine; empty when it runs
    std::string socket; // the API socket; empty when the fixture is missing or unavailable

    // The fixture's state from ORVANTIS_PODMAN_DIR; a missing fixture is recorded as a failure.
    static PodmanPeer fromEnvironment()
    {
        PodmanPeer peer;
        const char* dir = std::getenv("ORVANTIS_PODMAN_DIR");
        if (dir == nullptr) {
            ADD_FAILURE() << "ORVANTIS_PODMAN_DIR is not set: run through ctest (fixture \"podman\")";
            return peer;
        }
        peer.folder = dir;
        peer.unavailable = firstLine(peer.folder / "unavailable");
        if (peer.unavailable.empty()) {
            peer.socket = firstLine(peer.folder / "socket-path");
            if (peer.socket.empty()) {
                ADD_FAILURE() << "the podman fixture wrote no socket path in " << peer.folder;
            }
        }
        return peer;
    }

    // The podman command line against the fixture's private store; its output when it succeeds.
    std::optional<std::string> podman(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "podman");
        return programOutput(arguments,
            { "CONTAINERS_CONF=" + (folder / "containers.conf").string(),
                "CONTAINERS_STORAGE_CONF=" + (folder / "storage.conf").string() },
            60);
    }

private:
    static std::string firstLine(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line;
    }
};

}
