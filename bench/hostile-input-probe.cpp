// One hostile case through the core library, for bench/hostile-input.sh to time under /usr/bin/time -v:
//   ssh-config              the ssh config import of $HOME/.ssh/config
//   containers SOCKET       one container listing from a runtime socket
//   journal FOLDER          the frozen-process journal of a data folder
#include "core/Collectors/ContainerRuntimeCollector.hpp"
#include "core/Remote/SSHConfigParser.hpp"
#include "core/Services/FrozenProcessJournal.hpp"

#include <fmt/format.h>

#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    using namespace orvantis;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "ssh-config") {
        fmt::print("entries={}\n", SSHConfigParser::loadDefault().size());
    } else if (mode == "containers" && argc > 2) {
        const std::vector<SocketCandidate> sockets { { "Docker", argv[2] } };
        fmt::print("containers={}\n", ContainerRuntimeCollector::collectContainers(sockets).size());
    } else if (mode == "journal" && argc > 2) {
        FrozenProcessJournal journal(argv[2]);
        fmt::print("records={}\n", journal.loadAll().size());
    } else {
        fmt::print(stderr, "usage: {} ssh-config | containers SOCKET | journal FOLDER\n", argv[0]);
        return 2;
    }
    return 0;
}
