// The EDID reader and the DRM connector listing on a folder shaped like /sys/class/drm with
// blobs the test makes, read side by side with Debian's edid-decode; and the real folder's
// blobs, when this machine has a display attached.
#include "platform/DisplayEdid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using vxplatform::EdidCheck;

// A base block of maker "VXA", product 0x1234, serial 77, named `name`, with `extensions`
// extension blocks of zeros (each with its checksum).
std::vector<uint8_t> MakeEdid(const std::string& name, int extensions = 0)
{
    std::vector<uint8_t> b(128 * (1 + extensions), 0);
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header, header + 8, b.begin());
    const unsigned id = (('V' - 'A' + 1) << 10) | (('X' - 'A' + 1) << 5) | ('A' - 'A' + 1);
    b[8] = static_cast<uint8_t>(id >> 8);
    b[9] = static_cast<uint8_t>(id & 0xFF);
    b[10] = 0x34;
    b[11] = 0x12;
    b[12] = 77;
    b[16] = 1;   // week
    b[17] = 32;  // 2022
    b[18] = 1;
    b[19] = 4;
    b[20] = 0xA5;  // digital, 8 bits, DisplayPort
    b[21] = 60;
    b[22] = 34;
    b[23] = 120;
    // Descriptor 1: the display name.
    b[54 + 3] = 0xFC;
    for (size_t i = 0; i < 13; ++i) b[54 + 5 + i] = i < name.size() ? name[i] : (i == name.size() ? 0x0A : 0x20);
    for (int d = 1; d < 4; ++d) b[54 + 18 * d + 3] = 0x10;  // dummy descriptors
    b[126] = static_cast<uint8_t>(extensions);
    for (int blk = 0; blk <= extensions; ++blk)
    {
        if (blk > 0) b[128 * blk] = 0x70;  // a DisplayID-style tag, contents empty
        unsigned sum = 0;
        for (int i = 0; i < 127; ++i) sum += b[128 * blk + i];
        b[128 * blk + 127] = static_cast<uint8_t>((256 - sum % 256) % 256);
    }
    return b;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void WriteText(const fs::path& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

std::string EdidDecode(const fs::path& file)
{
    std::string out;
    const std::string command = "edid-decode '" + file.string() + "' 2>&1";
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

bool HaveEdidDecode() { return std::system("command -v edid-decode >/dev/null 2>&1") == 0; }

class DisplayEdidTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("vx_drm_" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(DisplayEdidTest, TheReaderRefusesEveryBrokenBlob)
{
    auto shortBlob = MakeEdid("Wall");
    shortBlob.resize(100);
    auto badHeader = MakeEdid("Wall");
    badHeader[1] = 0x00;
    auto badSum = MakeEdid("Wall");
    badSum[40] ^= 0x01;
    auto badExtensionSum = MakeEdid("Wall", 1);
    badExtensionSum[200] = 9;
    auto missingExtension = MakeEdid("Wall", 1);
    missingExtension.resize(128);
    const struct
    {
        std::vector<uint8_t> bytes;
        EdidCheck check;
    } cases[] = {
        {MakeEdid("Wall"), vxplatform::Edid_Valid},     {MakeEdid("Wall", 2), vxplatform::Edid_Valid},
        {{}, vxplatform::Edid_TooShort},                {shortBlob, vxplatform::Edid_TooShort},
        {badHeader, vxplatform::Edid_BadHeader},        {badSum, vxplatform::Edid_BadChecksum},
        {badExtensionSum, vxplatform::Edid_BadChecksum}, {missingExtension, vxplatform::Edid_BadLength},
    };
    for (const auto& c : cases) EXPECT_EQ(vxplatform::ReadEdid(c.bytes).check, c.check) << EdidCheckText(c.check);

    const vxplatform::EdidInfo info = vxplatform::ReadEdid(MakeEdid("Wall", 2));
    EXPECT_EQ(info.manufacturer, "VXA");
    EXPECT_EQ(info.productCode, 0x1234);
    EXPECT_EQ(info.serial, 77u);
    EXPECT_EQ(info.extensionCount, 2);
    EXPECT_EQ(info.displayName, "Wall");
}

TEST_F(DisplayEdidTest, ConnectorsOfADrmFolderComeWithTheirValidBlobsOnly)
{
    WriteText(folder / "card0-HDMI-A-1" / "status", "connected\n");
    WriteBytes(folder / "card0-HDMI-A-1" / "edid", MakeEdid("Wall"));
    WriteText(folder / "card0-DP-1" / "status", "disconnected\n");
    WriteBytes(folder / "card0-DP-1" / "edid", {});
    auto broken = MakeEdid("Side");
    broken[60] ^= 0x10;
    WriteText(folder / "card1-DP-2" / "status", "connected\n");
    WriteBytes(folder / "card1-DP-2" / "edid", broken);
    WriteText(folder / "version", "drm 1.1.0\n");
    fs::create_directories(folder / "renderD128");
    fs::create_directories(folder / "card0");

    const auto connectors = vxplatform::ListDrmConnectors(folder);
    ASSERT_EQ(connectors.size(), 3u);
    EXPECT_EQ(connectors[0].name, "card0-DP-1");
    EXPECT_FALSE(connectors[0].connected);
    EXPECT_TRUE(connectors[0].edid.empty());
    EXPECT_EQ(connectors[1].name, "card0-HDMI-A-1");
    EXPECT_EQ(connectors[1].card, "card0");
    EXPECT_TRUE(connectors[1].connected);
    EXPECT_EQ(connectors[1].edid.size(), 128u);
    EXPECT_EQ(connectors[1].info.displayName, "Wall");
    EXPECT_EQ(connectors[2].name, "card1-DP-2");
    EXPECT_TRUE(connectors[2].connected);
    EXPECT_TRUE(connectors[2].edid.empty()) << "a corrupted blob counts as none";
    EXPECT_EQ(connectors[2].info.check, vxplatform::Edid_BadChecksum);
    EXPECT_TRUE(vxplatform::ListDrmConnectors(folder / "missing").empty());
}

TEST_F(DisplayEdidTest, EdidDecodeReadsTheTestBlobsAsTheReaderDoes)
{
    if (!HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed (scripts/setup installs it)";
    const fs::path good = folder / "wall.bin";
    WriteBytes(good, MakeEdid("Wall", 1));
    const std::string decoded = EdidDecode(good);
    EXPECT_NE(decoded.find("Manufacturer: VXA"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("Wall"), std::string::npos) << decoded;
    EXPECT_EQ(decoded.find("should be"), std::string::npos) << decoded;

    auto bytes = MakeEdid("Wall");
    bytes[40] ^= 0x01;
    const fs::path bad = folder / "bad.bin";
    WriteBytes(bad, bytes);
    EXPECT_EQ(vxplatform::ReadEdid(bytes).check, vxplatform::Edid_BadChecksum);
    EXPECT_NE(EdidDecode(bad).find("should be"), std::string::npos) << EdidDecode(bad);
}

TEST_F(DisplayEdidTest, AnAttachedDisplaysBlobReadsTheSameInBothReaders)
{
    if (!HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    for (const auto& c : vxplatform::ListDrmConnectors())
    {
        if (c.edid.empty()) continue;
        const std::string decoded = EdidDecode(fs::path("/sys/class/drm") / c.name / "edid");
        EXPECT_NE(decoded.find("Manufacturer: " + c.info.manufacturer), std::string::npos) << c.name << "\n" << decoded;
        return;
    }
    GTEST_SKIP() << "no display with a readable EDID under /sys/class/drm on this machine";
}
}  // namespace
