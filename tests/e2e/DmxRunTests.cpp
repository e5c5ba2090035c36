// DMX in the built program, headless: a project whose "DMX" section sends an Art-Net universe
// to 127.0.0.1 puts its ArtDmx datagrams on a desk's socket there while it runs.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace
{
// OLA in a network namespace of its own, joined by a veth pair to the program's: olad (as
// nobody, which it insists on) records universe 1 of its Art-Net input and universe 3 of its
// E1.31 input, tshark watches the
// program's side. Prints "RECORDED <Art-Net frames>", "SACN <sACN frames>", "REPLIES <our 239-byte ArtPollReplies to OLA>", "TOBROADCAST <those to a broadcast address>"
// and "OLALISTS" (1 when OLA lists the program among the nodes that take universe 2).
const char* kOlaScript = R"SH(
set -u
tag=$1; program=$2; dir=$3; project=$4
vx=vx$tag; ola=ola$tag
pids=""
cleanup() {
  for p in $pids; do kill $p 2>/dev/null; done
  for p in $(ip netns pids $ola 2>/dev/null) $(ip netns pids $vx 2>/dev/null); do kill $p 2>/dev/null; done
  sleep 0.5
  ip netns del $vx 2>/dev/null; ip netns del $ola 2>/dev/null
}
trap cleanup EXIT
wait_for() { for i in $(seq 1 150); do eval "$1" && return 0; sleep 0.2; done; echo "TIMEOUT $1"; return 1; }
ip netns add $vx && ip netns add $ola || exit 1
ip link add ${vx}a type veth peer name ${ola}b
ip link set ${vx}a netns $vx; ip link set ${ola}b netns $ola
ip -n $vx addr add 10.209.77.1/24 brd + dev ${vx}a; ip -n $ola addr add 10.209.77.2/24 brd + dev ${ola}b
for n in $vx $ola; do ip -n $n link set lo up; done
ip -n $vx link set ${vx}a up; ip -n $ola link set ${ola}b up
mkdir -p $dir/ola; chown -R nobody:nogroup $dir; chmod 777 $dir
printf 'enabled = true\nip = 10.209.77.2\nshort_name = OLA Node\nlong_name = OLA Node\noutput_ports = 4\n' > $dir/ola/ola-artnet.conf
printf 'enabled = true\nip = 10.209.77.2\ninput_ports = 4\n' > $dir/ola/ola-e131.conf
chown nobody:nogroup $dir/ola/ola-artnet.conf $dir/ola/ola-e131.conf
as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
# No DNS-SD: with no system bus in the namespace olad would retry Avahi without pause, a core
# of its own and a log that grows by megabytes a second.
ip netns exec $ola $as_nobody olad --config-dir $dir/ola -l 2 --no-register-with-dns-sd > $dir/olad.log 2>&1 & pids="$pids $!"
wait_for "ip netns exec $ola ola_dev_info 2>/dev/null | grep -q ArtNet" || exit 1
wait_for "ip netns exec $ola ola_dev_info 2>/dev/null | grep -q E1.31" || exit 1
artnet=$(ip netns exec $ola ola_dev_info | sed -n 's/^Device \([0-9]*\): ArtNet.*/\1/p' | head -1)
e131=$(ip netns exec $ola ola_dev_info | sed -n 's/^Device \([0-9]*\): E1.31.*/\1/p' | head -1)
ip netns exec $ola ola_patch -d $artnet -p 0 -i -u 1 || exit 1
ip netns exec $ola ola_patch -d $e131 -p 0 -i -u 3 || exit 1
ip netns exec $ola $as_nobody ola_recorder --record $dir/rec.txt --universes 1,3 > $dir/rec.log 2>&1 & pids="$pids $!"
# A node of the venue at 10.209.77.3 answers someone else's polls all the while: the program
# never asked it, so it must not become a node of the show nor get any DMX.
ip -n $ola addr add 10.209.77.3/24 brd + dev ${ola}b
ip netns exec $ola python3 -c '
import socket, time
p = bytearray(239); p[0:8] = b"Art-Net\0"; p[8:10] = b"\x00\x21"; p[10:14] = bytes([10, 209, 77, 3])
p[14:16] = b"\x36\x19"; p[26:34] = b"Stranger"; p[173] = 1; p[174] = 0x80; p[190] = 5; p[211] = 1
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("10.209.77.3", 0))
for i in range(240):
    s.sendto(bytes(p), ("10.209.77.255", 6454)); time.sleep(0.25)
' > $dir/stranger.log 2>&1 & pids="$pids $!"
ip netns exec $vx tshark -l -i ${vx}a -f "udp port 6454" -T fields -e ip.src -e ip.dst -e udp.length > $dir/tshark.txt 2> $dir/tshark.err & pids="$pids $!"
wait_for "grep -q 'Capture started' $dir/tshark.err" || exit 1
ip netns exec $vx env VOREXA_DATA_DIR=$dir/data VOREXA_CONFIG_DIR=$dir/config DISPLAY= $program -headless -frames 600 -project $project > $dir/run.out 2>&1 & run=$!
wait_for "[ \$(grep -c '^1 ' $dir/rec.txt 2>/dev/null || echo 0) -ge 5 ]"
wait_for "[ \$(grep -c '^3 ' $dir/rec.txt 2>/dev/null || echo 0) -ge 5 ]"
# A patched output port makes OLA poll the network: the program answers OLA, by unicast.
ip netns exec $ola ola_patch -d $artnet -p 0 -u 2
wait_for "grep -q '^10.209.77.1	10.209.77.2	247' $dir/tshark.txt"
# OLA's own list of the nodes that take universe 2 from the network: the program reads it.
wait_for "ip netns exec $ola ola_artnet -d $artnet -u 2 2>/dev/null | grep -q 10.209.77.1"
echo "OLALISTS $(ip netns exec $ola ola_artnet -d $artnet -u 2 2>/dev/null | grep -c 10.209.77.1)"
wait $run; rc=$?; echo "EXIT $rc"
echo "FOUND $(cat $dir/run.out $(find $dir -name 'log_*.log' 2>/dev/null) 2>/dev/null | grep -c 'new DMX nodes')"
echo "TOSTRANGER $(grep -c '^10.209.77.1	10.209.77.3	' $dir/tshark.txt)"
echo "STRANGERSENT $(grep -c '^10.209.77.3	' $dir/tshark.txt)"
# A failed run says why.
[ $rc -eq 0 ] || tail -n 30 $dir/run.out
echo "RECORDED $(grep -c '^1 ' $dir/rec.txt 2>/dev/null)"
echo "SACN $(grep -c '^3 ' $dir/rec.txt 2>/dev/null)"
echo "REPLIES $(grep -c '^10.209.77.1	10.209.77.2	247$' $dir/tshark.txt)"
echo "TOBROADCAST $(grep -c '^10.209.77.1	[0-9.]*255	247$' $dir/tshark.txt)"
echo "OTHERREPLY $(grep -c '	247$' $dir/tshark.txt)"
# The levels the layer's Set DMX nodes wrote, as OLA recorded them (universe, then the levels).
echo "LEVELS1 $(grep -c '^1 100,38,0,0,0,127,127,127,' $dir/rec.txt 2>/dev/null)"
echo "LEVELS3 $(grep -c '^3 75,' $dir/rec.txt 2>/dev/null)"
echo "FIRST1 $(grep -m1 '^1 ' $dir/rec.txt 2>/dev/null | cut -c1-40)"
)SH";

int Count(const std::string& output, const std::string& key)
{
    const std::size_t at = output.find(key + " ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + key.size() + 1);
}
// The DMX section every OLA run's project carries: Art-Net universe 1 goes to OLA's node, sACN
// universe 3 to the group, and OLA's Art-Net output reaches our input port 2.
constexpr const char* kOlaDmxSection =
    "\"DMX\": {\"Framerate\": 40, \"ReceiverIp\": \"10.209.77.1\", \"Out\": {\"SendDMX\": true, \"Nodes\": "
    "[{\"VXId\": 7001, \"VXType\": 9, \"WorkOn\": [], \"Protocol\": 0, \"Name\": \"Art-Net.Manual\", \"Ip\": "
    "\"10.209.77.2\", \"PortUniverses\": [1], \"Enabled\": true}, {\"VXId\": 7002, \"VXType\": 9, \"Protocol\": 1, "
    "\"Name\": \"sACN.Manual\", \"Ip\": \"10.209.77.1\", \"PortUniverses\": [3], \"Enabled\": true}]}, \"In\": "
    "{\"ArtNet\": {\"Ports\": [2], \"ReadDMX\": true}}}";

// Why an OLA run with these tools can't go on this machine, or nothing.
std::string OlaRunSkipReason(const std::string& tools = "olad ola_patch ola_recorder tshark setpriv")
{
    if (::geteuid() != 0)
        return "needs root";
    if (const std::string missing = vxtest::CommandOutput("for t in " + tools + "; do command -v $t >/dev/null || echo $t; done");
        !missing.empty())
        return "needs " + missing;
    const std::string probe = "vxprobe" + std::to_string(::getpid() % 100000);
    if (vxtest::CommandOutput("ip netns add " + probe + " && ip netns del " + probe + " && echo ok") != "ok")
        return "no network namespaces here";
    return {};
}

// The run's folder: olad and its recorder run as nobody, so they must reach it.
fs::path OlaFolder(const vxtest::TempFolder& folder, const char* name = "ola")
{
    fs::permissions(folder.Path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const fs::path dir = folder.Path() / name;
    fs::create_directories(dir);
    return dir;
}

// Plays the project against OLA in their own namespaces; the script's report. The tag names the
// run's namespaces and links, so runs side by side keep apart.
std::string RunOla(const fs::path& dir, const fs::path& project, const std::string& tag)
{
    const fs::path script = dir / "ola.sh";
    vxtest::WriteFile(script, kOlaScript);
    return vxtest::CommandOutput("bash " + script.string() + " " + tag + " " + vxtest::ProgramRun::ProgramPath().string() + " " +
                                 dir.string() + " " + project.string());
}
}  // namespace

TEST(DmxRun, OlaAcrossAVethPairRecordsOurArtNetAndSacnAndGetsAPollReply)
{
    if (const std::string why = OlaRunSkipReason(); !why.empty()) GTEST_SKIP() << why;
    vxtest::TempFolder folder;
    const fs::path dir = OlaFolder(folder);
    const fs::path project = dir / "Show.vx";
    vxtest::WriteFile(project, "{" + std::string(kOlaDmxSection) + "}");
    const std::string out = RunOla(dir, project, std::to_string(::getpid() % 100000));
    EXPECT_EQ(out.find("TIMEOUT"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "EXIT"), 0) << out;
    EXPECT_GE(Count(out, "RECORDED"), 5) << out;
    EXPECT_GE(Count(out, "SACN"), 5) << out;
    // Art-Net 4: the reply goes to the controller that polled, never to a broadcast address.
    EXPECT_GE(Count(out, "REPLIES"), 1) << out;
    EXPECT_EQ(Count(out, "TOBROADCAST"), 0) << out;
    // A console sends a universe to the nodes whose replies name it as an output port.
    EXPECT_EQ(Count(out, "OLALISTS"), 1) << out;
    // Replies to polls that were not the program's own scan add no node and draw no DMX.
    EXPECT_GT(Count(out, "STRANGERSENT"), 0) << out;
    EXPECT_EQ(Count(out, "FOUND"), 0) << out;
    EXPECT_EQ(Count(out, "TOSTRANGER"), 0) << out;
}

// A layer of a playing timeline runs two Set DMX nodes and a DMX by UV node every frame:
// universe 1 (Art-Net to OLA's node) gets 200 and 77 on channels 1 and 2 and the RGB bytes of a
// black and a white checkerboard cell on channels 3 to 8, universe 3 (sACN) 150 on channel 1;
// at the show's master fade of one half OLA records exactly half those levels.
TEST(DmxRun, OlaRecordsTheLevelsALayersSetDmxAndDmxByUvNodesWrite)
{
    if (const std::string why = OlaRunSkipReason(); !why.empty()) GTEST_SKIP() << why;
    vxtest::TempFolder folder;
    const fs::path dir = OlaFolder(folder);

    using vxtest::Node, vxtest::Pin, vxtest::Value, vxtest::LifePins;
    const auto integer = [](int node, const char* id, const char* name, int v) {
        return Pin(node, id, 2, name, false, Value(std::to_string(v)));
    };
    const std::string nodes =
        vxtest::TickNode() + "," +
        Node(2, 93, "Set DMX", 240.0f, LifePins(2, "Setdma"),
             integer(2, "SetdmaUniverseAa", "Universe index", 1) + "," + integer(2, "SetdmaChannelOne", "Channel index", 1) +
                 "," + integer(2, "SetdmaValueOneAa", "Channel value", 200) + "," +
                 integer(2, "SetdmaChannelTwo", "Channel index", 2) + "," + integer(2, "SetdmaValueTwoAa", "Channel value", 77),
             "") +
        "," +
        Node(3, 93, "Set DMX", 480.0f, LifePins(3, "Setdmb"),
             integer(3, "SetdmbUniverseAa", "Universe index", 3) + "," + integer(3, "SetdmbChannelOne", "Channel index", 1) +
                 "," + integer(3, "SetdmbValueOneAa", "Channel value", 150),
             "") +
        "," + vxtest::CheckerboardNode(5, 2, 1, 2, 1) + "," +
        vxtest::WithData(
            Node(4, 178, "DMX by UV", 720.0f, LifePins(4, "Dmxuva"),
                 Pin(4, "DmxuvaInputAaaaa", 7, "Input", false) + "," +
                     Pin(4, "DmxuvaCsvPathAaa", 4, "CSV Path", false, vxtest::StringValue((dir / "pixels.csv").string())) +
                     "," + integer(4, "DmxuvaDelimiterA", "Delimiter", 0) + "," +
                     Pin(4, "DmxuvaAdvancedAa", 22, "Advanced", false) + "," +
                     integer(4, "DmxuvaOffsetAaaa", "Channel offset", 0) + "," +
                     Pin(4, "DmxuvaAdaptAaaaa", 3, "Adapt resolution", false, Value("false")),
                 ""),
            R"({"customPixelBytes": "RGB", "pixelType": 0, "pixelMethod": 0})");
    vxtest::WriteFile(dir / "pixels.csv", "u,v,universe,channel\n0,0,1,3\n1,0,1,6\n");
    const std::string wires = vxtest::Wire(10, "TickRunOutputAaa", "SetdmaInLifeAaaa") + "," +
                              vxtest::Wire(11, "SetdmaOutLifeAaa", "SetdmbInLifeAaaa") + "," +
                              vxtest::Wire(12, "SetdmbOutLifeAaa", "DmxuvaInLifeAaaa") + "," +
                              vxtest::Wire(13, "CheckerOutputAaa", "DmxuvaInputAaaaa");
    std::string show = vxtest::CanvasOnOutputShow(64, 64, nodes, wires);
    show.insert(show.find("  \"Viewport\""), "  " + std::string(kOlaDmxSection) + ",\n");
    // The show's master fade at one half scales every level they write.
    const std::string master = "\"Master.Opacity\": 1";
    ASSERT_NE(show.find(master), std::string::npos);
    show.replace(show.find(master), master.size(), "\"Master.Opacity\": 0.5");
    const fs::path project = dir / "Show.vx";
    vxtest::WriteFile(project, show);
    const std::string out = RunOla(dir, project, std::to_string(::getpid() % 100000));
    EXPECT_EQ(Count(out, "EXIT"), 0) << out;
    EXPECT_GE(Count(out, "LEVELS1"), 1) << out;
    EXPECT_GE(Count(out, "LEVELS3"), 1) << out;
}

// A lit fixture's pixels reach its universe: OLA records universe 1 while the program sends it.
// One fixture of the default 4 x 4 RGB model shows magenta (its content override's colour) from
// channel 1; a second one, switched off, would show white from channel 101.
TEST(DmxRun, ALitFixturesPixelsReachItsUniverseAtOla)
{
    if (const std::string why = OlaRunSkipReason(); !why.empty()) GTEST_SKIP() << why;
    vxtest::TempFolder folder;
    const fs::path dir = OlaFolder(folder);
    const auto fixture = [](int id, const char* colour, int channel, bool enabled) {
        return "{\"VXId\": " + std::to_string(id) + ", \"Type\": 6, \"Name\": \"Panel " + std::to_string(id) +
               "\", \"Color\": " + colour + ", \"Opacity\": 1.0, \"Override\": 6, \"Pos\": [0.0, 1.0, 0.0], \"Data\": {\"Fixture\": "
               "\"Default 4x4RGB Fixture\", \"Start universe\": 1, \"Start channel\": " + std::to_string(channel) +
               ", \"Enabled\": " + (enabled ? "true" : "false") + "}}";
    };
    const fs::path project = dir / "Show.vx";
    vxtest::WriteFile(project,
                      "{\"Viewport\": {\"Objects\": [" + fixture(9101, "[1.0, 0.0, 1.0]", 1, true) + ", " +
                          fixture(9102, "[1.0, 1.0, 1.0]", 101, false) +
                          "]}, " + kOlaDmxSection + "}");
    const std::string out = RunOla(dir, project, "f" + std::to_string(::getpid() % 100000));
    EXPECT_EQ(Count(out, "EXIT"), 0) << out;

    // The recorder's lines: "1 <level>,<level>,..." for universe 1.
    std::vector<int> expected(200, 0);
    for (int pixel = 0; pixel < 16; ++pixel) expected[size_t(pixel) * 3] = expected[size_t(pixel) * 3 + 2] = 255;
    int lit = 0, lines = 0;
    std::string firstOther;
    std::istringstream recorded(vxtest::ReadFile(dir / "rec.txt"));
    for (std::string line; std::getline(recorded, line);)
    {
        if (line.rfind("1 ", 0) != 0) continue;
        ++lines;
        std::vector<int> levels;
        std::istringstream values(line.substr(2));
        for (std::string v; std::getline(values, v, ',') && levels.size() < expected.size();) levels.push_back(std::atoi(v.c_str()));
        if (levels == expected) ++lit;
        else if (firstOther.empty()) firstOther = line.substr(0, 700);
    }
    EXPECT_GE(lit, 5) << lines << " lines of universe 1; another: " << firstOther << "\n" << out;
}

namespace
{
// A desk in OLA's namespace plays the show through the program's DMX control: olad (as nobody)
// sends OLA universe 1 as Art-Net universe 1, the program's control universe, and broadcasts
// ArtTimeCode. ola_set_dmx plays, fades and pauses the timeline "Show" (resending its levels
// each time, as a desk does); ola_timecode (one packet a call) drives the group "Chase".
// Prints "PLAYED", "PAUSED", "CHASED" and "SAVED" with the counts of the lines or copies seen,
// "PLAYS" with how often "Show" entered Play and "CUES" how often the held global cue fired.
const char* kOlaDeskScript = R"SH(
set -u
tag=$1; program=$2; dir=$3; project=$4; copy=$5
vx=vxc$tag; ola=olc$tag
pids=""
cleanup() {
  for p in $pids; do kill $p 2>/dev/null; done
  for p in $(ip netns pids $ola 2>/dev/null) $(ip netns pids $vx 2>/dev/null); do kill $p 2>/dev/null; done
  sleep 0.5
  ip netns del $vx 2>/dev/null; ip netns del $ola 2>/dev/null
}
trap cleanup EXIT
wait_for() { for i in $(seq 1 300); do eval "$1" && return 0; sleep 0.2; done; echo "TIMEOUT $1"; return 1; }
logs() { cat $(dirname $project)/Logs/* 2>/dev/null; }
ip netns add $vx && ip netns add $ola || exit 1
ip link add ${vx}a type veth peer name ${ola}b
ip link set ${vx}a netns $vx; ip link set ${ola}b netns $ola
ip -n $vx addr add 10.209.78.1/24 brd + dev ${vx}a; ip -n $ola addr add 10.209.78.2/24 brd + dev ${ola}b
for n in $vx $ola; do ip -n $n link set lo up; done
ip -n $vx link set ${vx}a up; ip -n $ola link set ${ola}b up
mkdir -p $dir/ola; chown -R nobody:nogroup $dir; chmod 777 $dir
printf 'enabled = true\nip = 10.209.78.2\nshort_name = OLA Desk\nlong_name = OLA Desk\nalways_broadcast = true\noutput_ports = 4\n' > $dir/ola/ola-artnet.conf
printf 'enabled = false\n' > $dir/ola/ola-e131.conf
chown nobody:nogroup $dir/ola/ola-artnet.conf $dir/ola/ola-e131.conf
as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
# No DNS-SD: with no system bus in the namespace olad would retry Avahi without pause, a core
# of its own and a log that grows by megabytes a second.
ip netns exec $ola $as_nobody olad --config-dir $dir/ola -l 2 --no-register-with-dns-sd > $dir/olad.log 2>&1 & pids="$pids $!"
wait_for "ip netns exec $ola ola_dev_info 2>/dev/null | grep -q ArtNet" || exit 1
artnet=$(ip netns exec $ola ola_dev_info | sed -n 's/^Device \([0-9]*\): ArtNet.*/\1/p' | head -1)
ip netns exec $ola ola_patch -d $artnet -p 0 -u 1 || exit 1
# The script reads the log as the program runs: the program writes its pending lines every frame
# (as for every run the tests start), not 6 s after the last write.
ip netns exec $vx env VOREXA_DATA_DIR=$dir/data VOREXA_CONFIG_DIR=$dir/config VOREXA_TEST_LOG=each-frame DISPLAY= $program -headless -frames 1000000 -project $project > $dir/run.out 2>&1 & run=$!
# The show runs once its first copy is saved.
wait_for "[ -f '$copy' ]" || exit 1
desk() { for i in 1 2 3 4 5; do ip netns exec $ola ola_set_dmx -u 1 -d "$1"; sleep 0.1; done; }
# Master fade 128 and volume 255; "Show": play (20), fade 51, volume 255, engaged 0.
for i in $(seq 1 60); do
  desk "128,255,0,0,0,0,0,0,0,20,51,255,0"
  logs | grep -q '"Show" entered Play state' && break
done
echo "PLAYED $(logs | grep -c '"Show" entered Play state')"
for i in $(seq 1 60); do
  desk "128,255,0,0,0,0,0,0,0,120,51,255,0"
  logs | grep -q '"Show" entered Pause state' && break
done
echo "PAUSED $(logs | grep -c '"Show" entered Pause state')"
echo "PLAYS $(logs | grep -c '"Show" entered Play state')"
# The global cue "Go" (channel 70) held at 200 while the desk resends its levels: every packet
# of the control universe fires it again.
for i in $(seq 1 40); do
  ip netns exec $ola ola_set_dmx -u 1 -d "128,255,0,0,0,0,0,0,0,120,51,255,0$(printf ',0%.0s' $(seq 14 69)),200"
  sleep 0.025
done
wait_for "logs | grep -q 'Triggering \"Go\" by DMX'"
sleep 1
echo "CUES $(logs | grep -c 'Triggering "Go" by DMX')"
# Timecode: EBU frames counting on one after another, as a desk sends them, until the group
# chases (a jump of more than a second makes it wait again, so the frames must not jump);
# then the other three rates, which the program takes as well.
for s in $(seq 10 40); do
  for f in $(seq 0 24); do ip netns exec $ola ola_timecode -f EBU 00:00:$s:$f >/dev/null 2>&1; done
  logs | grep -q '"Chase" switched to .* TC state at' && break
done
# The last frames may be the ones it chased on: their line reaches the log a frame later.
wait_for "logs | grep -q '\"Chase\" switched to .* TC state at'"
echo "CHASED $(logs | grep -c '"Chase" switched to .* TC state at')"
for rate in FILM:23 DF:29 SMPTE:29; do
  for f in $(seq 0 ${rate#*:}); do ip netns exec $ola ola_timecode -f ${rate%:*} 00:02:00:$f >/dev/null 2>&1; done
done
wait_for "[ -f '$copy' ] && jq -e '[.. | objects | select(.Name? == \"Show\") | .MasterFade] | first | . > 0.19 and . < 0.21' '$copy' >/dev/null 2>&1"
echo "SAVED $?"
kill -TERM $run; wait $run; echo "EXIT $?"
)SH";

// The show: a canvas's timeline saves a copy of the project every second; "Show" is mapped at
// universe 1, channel 10 with play state, fade, volume and engaged on; "Chase" takes Art-Net
// timecode from OLA's address; the master control sits at channels 1 and 2.
std::string DeskShow(const fs::path& copy)
{
    using namespace vxtest;
    const std::string lives = R"(, "InLife": )" + Pin(30, "SaveaaInLifeAaaa", 9, "", false, "{}") + R"(, "OutLife": )" +
                              Pin(30, "SaveaaOutLifeAaa", 9, "", true, "{}");
    const std::string nodes = TickNode() + "," +
                              Node(30, 159, "Save project file", 200.0f, lives,
                                   Pin(30, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    std::string project = CanvasOnOutputShow(32, 32, nodes, Wire(40, "TickRunOutputAaa", "SaveaaInLifeAaaa"));
    const std::string dmx =
        R"("DMX": {"Framerate": 40, "ReceiverIp": "10.209.78.1", "In": {"ArtNet": {"Ports": [1], "ReadDMX": true,
           "Timecodes": [{"VXId": 7101, "VXType": 44, "Address": "10.209.78.2", "Name": "OLA", "Offset": [0, 0, 0, 0, false],
           "OldThreshold": 60}]}},
         "Control": {"Channels": {"Universe": 1, "CMD.Enable": true, "CMD": 1, "Globals.Enable": true, "Globals": 70}}},
      "Global.Variables": {"VXId": 1000000006, "VXType": 36, "Variables": [{"VXId": 1000000003, "VXType": 15, "Open": true,
        "Globals": true, "_private": false, "Label": "Custom", "Editable": true, "Vars": [{"VXId": 9201, "VXType": 6,
        "Name": "Go", "Globals": true, "Sublist": 1000000003, "Exposed": 1, "AsCue": 1, "Normalize": false,
        "IncludeInDMX": false, "InputSource": 0, "Removable": true, "Type": 85, "Data": {}}]}]}, )";
    project.insert(project.find('{') + 1, dmx);
    const std::string groups = R"({"VXId": 7001, "VXType": 38, "Name": "Desk", "Timelines": [
        {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
         "DMX.U": 1, "DMX.C": 10, "DMX.Enables": 15, "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}]}]},
      {"VXId": 7011, "VXType": 38, "Name": "Chase", "Engaged": true, "TC.Provider": 6, "TC.ArtNet": 7101, "Timelines": [
        {"VXId": 7012, "VXType": 19, "Name": "Chased", "Duration": 600.0, "AutoDuration": false, "Engaged": true,
         "Lanes": [{"VXId": 7013, "VXType": 16, "Name": "Track 1"}]}]}, )";
    const std::string key = "\"Groups\": [";
    project.insert(project.find(key) + key.size(), groups);
    return project;
}
}  // namespace

TEST(DmxRun, OlasControlUniversePlaysPausesAndFadesAndItsTimecodeDrivesAChasingGroup)
{
    if (const std::string why = OlaRunSkipReason("olad ola_patch ola_set_dmx ola_timecode setpriv jq"); !why.empty())
        GTEST_SKIP() << why;
    vxtest::TempFolder folder;
    const fs::path dir = OlaFolder(folder, "desk");
    fs::create_directories(dir / "Show");
    const fs::path project = dir / "Show" / "Show.vx";
    const fs::path copy = dir / "Show" / "Saved copy.vx";
    vxtest::WriteFile(project, DeskShow(copy));
    const fs::path script = dir / "desk.sh";
    vxtest::WriteFile(script, kOlaDeskScript);
    const std::string tag = std::to_string(::getpid() % 100000);
    const std::string out = vxtest::CommandOutput("bash " + script.string() + " " + tag + " " +
                                                  vxtest::ProgramRun::ProgramPath().string() + " " + dir.string() + " " +
                                                  project.string() + " '" + copy.string() + "'");
    EXPECT_EQ(out.find("TIMEOUT"), std::string::npos) << out;
    EXPECT_GE(Count(out, "PLAYED"), 1) << out;
    EXPECT_GE(Count(out, "PAUSED"), 1) << out;
    // The desk resent "play" many times: the timeline entered Play once.
    EXPECT_EQ(Count(out, "PLAYS"), 1) << out;
    // A held cue fires again with the packets that follow: there is no edge detection.
    EXPECT_GE(Count(out, "CUES"), 2) << out;
    EXPECT_GE(Count(out, "CHASED"), 1) << out;
    EXPECT_EQ(Count(out, "SAVED"), 0) << out;
    ASSERT_TRUE(fs::exists(copy)) << out;
    // The saved copy holds the desk's fades: the timeline's 51/255 and the master 128/255.
    const std::string fade = vxtest::Jq("[.. | objects | select(has(\"Master.Opacity\")) | .[\"Master.Opacity\"]] | first", copy);
    EXPECT_NEAR(std::atof(fade.c_str()), 128.0 / 255.0, 0.002) << fade;
}
