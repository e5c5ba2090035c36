// DMX in the built program, headless: a project whose "DMX" section sends an Art-Net universe
// to 127.0.0.1 puts its ArtDmx datagrams on a desk's socket there while it runs.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DmxRun, SendDmxPutsTheProjectsArtNetUniverseOnTheWire)
{
    // The desk: Art-Net's own port on the loopback.
    const int desk = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6454);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(desk, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port 6454 is taken";
    std::atomic<bool> stop{false};
    std::atomic<int> artDmx{0}, otherUniverse{0};
    std::thread reader([&] {
        uint8_t buffer[1024];
        while (!stop)
        {
            pollfd p{desk, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(desk, buffer, sizeof buffer, 0);
            if (n == 576 && std::memcmp(buffer, "Art-Net\0", 8) == 0 && buffer[8] == 0x00 && buffer[9] == 0x50)
                (buffer[14] == 5 && buffer[15] == 1 ? artDmx : otherUniverse)++;
        }
    });

    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    std::string show = vxtest::CanvasOnOutputShow(64, 64, "", "");
    const std::string dmx =
        "  \"DMX\": {\"Framerate\": 40, \"ReceiverIp\": \"127.0.0.1\", \"ArtnetConnType\": 0, \"Out\": {\"SendDMX\": true, "
        "\"Nodes\": [{\"VXId\": 7001, \"VXType\": 9, \"WorkOn\": [], \"Protocol\": 0, \"Name\": \"Art-Net.Manual\", "
        "\"Ip\": \"127.0.0.1\", \"PortUniverses\": [261, 70000], \"Enabled\": true}]}},\n";
    show.insert(show.find("  \"Viewport\""), dmx);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, show);
    const bool ended = run.Run({"-headless", "-frames", "240", "-project", project.string()}, 240s);
    stop = true;
    reader.join();
    ::close(desk);
    ASSERT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_GT(artDmx.load(), 0) << "no ArtDmx of universe 261 arrived";
    EXPECT_EQ(otherUniverse.load(), 0) << "universe 70,000 must not be sent";
}
