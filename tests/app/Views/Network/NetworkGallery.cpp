/*
 * Puts two scenes of the network page into the gallery, one with a recorded container listing and
 * one with none. Both entries run the same steps: fill the scene's store with interfaces and
 * ports, build and show the view over that store, wait, then set the containers. The view reads
 * from the store, so the last write has to reach a page that is already on screen.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Network/NetworkPerformanceView.hpp"
#include "core/Collectors/ContainerRuntimeCollector.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QTest>

namespace orvantis::test {
namespace {

void addNetwork(TelemetryStore& store)
{
    // Starts from the snapshot already in the store, so fields the scene set earlier survive;
    // value_or covers a store that has none yet.
    NetworkSnapshot network = store.currentNetwork().value_or(NetworkSnapshot{});
    const auto add = [&](std::string id, bool up, std::vector<std::string> addresses, double rx, double tx) {
        NetworkInterfaceSnapshot made;
        made.id = id;
        made.displayName = id;
        made.isUp = up;
        made.addresses = std::move(addresses);
        made.rxBytesPerSec = rx;
        made.txBytesPerSec = tx;
        made.totalRxBytes = 48'213'000'000ULL;
        made.totalTxBytes = 3'120'000'000ULL;
        network.interfaces.push_back(made);
    };
    // The samples go in only when no interface is there, so a scene's own interfaces are not mixed
    // with these.
    if (network.interfaces.empty()) {
        add("enp3s0", true, {"192.168.1.20", "fe80::6a1:2bff:fe3c:1d2e"}, 1.5 * 1048576, 96 * 1024);
        add("wlp2s0", false, {}, 0, 0);
        add("docker0", true, {"172.17.0.1"}, 2048, 512);
    }
    store.setCurrentNetwork(network);
    // Port 8080 is listed twice for one pid, once per address family.
    store.setListeningPorts({
        {4182, 3000, true, false, "127.0.0.1", "node", "/usr/bin/node", false},
        {912, 5432, true, false, "127.0.0.1", "postgres", "/usr/lib/postgresql/15/bin/postgres", false},
        {1203, 8080, true, false, "0.0.0.0", "conmon", "", false},
        {1203, 8080, true, true, "::", "conmon", "", false},
        {611, 22, true, false, "0.0.0.0", "sshd", "/usr/sbin/sshd", false},
        {455, 53, false, false, "127.0.0.53", "systemd-resolved", "/lib/systemd/systemd-resolved", false},
        {2290, 5353, false, false, "0.0.0.0", "avahi-daemon", "", false},
    });
}

std::unique_ptr<QWidget> page(GalleryScene& scene, bool withContainers)
{
    addNetwork(scene.store);
    auto made = std::make_unique<NetworkPerformanceView>(scene.store);
    made->resize(1094, withContainers ? 1500 : 1340);
    // Coming on screen asks the recorded host for its containers (none); the listing comes after that.
    made->show();
    // Runs the event loop for 100 ms so the host's empty answer can land first; arriving later, it
    // could replace the containers set below.
    QTest::qWait(100);
    if (withContainers) {
        const std::string body =
            linux_text::readFile(fixturePath("container-listings/docker-published-and-exposed-ports.json")).value();
        scene.store.setContainers(ContainerRuntimeCollector::parseContainersJSON(body, "Docker", "/run/docker.sock"));
    } else {
        scene.store.setContainers({});
    }
    return made;
}

ORVANTIS_GALLERY_ENTRY(networkWithContainers, "network", [](GalleryScene& scene) { return page(scene, true); });
ORVANTIS_GALLERY_ENTRY(networkWithoutContainers, "network-no-containers",
                       [](GalleryScene& scene) { return page(scene, false); });

}
}
