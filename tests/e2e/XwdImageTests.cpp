// Screen dumps read as the desktop runs read them: hand-made dumps of a 3 x 2 screen in both
// byte orders, cut to a box, and damaged ones refused.
#include "e2e/XwdImage.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void PutBig(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFFu));
}

// A ZPixmap dump, 32 bits a pixel, red in bits 16..23, whose pixel (x, y) is
// red 10x + y, green 100 + y, blue 200 + x.
std::string Dump(bool msbFirst, int width = 3, int height = 2)
{
    const std::string name = "screen";
    const uint32_t headerSize = 100 + static_cast<uint32_t>(name.size()) + 1;
    const uint32_t fields[25] = {headerSize, 7, 2, 24, uint32_t(width), uint32_t(height), 0, msbFirst ? 1u : 0u, 32,
                                 msbFirst ? 1u : 0u, 32, 32, uint32_t(width) * 4, 4, 0xFF0000, 0xFF00, 0xFF, 8, 256,
                                 1, uint32_t(width), uint32_t(height), 0, 0, 0};
    std::string out;
    for (uint32_t f : fields) PutBig(out, f);
    out += name;
    out.push_back('\0');
    out.append(12, '\0');  // one colour map entry, unused by true colour
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t v = uint32_t(10 * x + y) << 16 | uint32_t(100 + y) << 8 | uint32_t(200 + x);
            for (int b = 0; b < 4; ++b)
                out.push_back(static_cast<char>((v >> (8 * (msbFirst ? 3 - b : b))) & 0xFFu));
        }
    return out;
}
}  // namespace

TEST(XwdImage, PixelsInEitherByteOrderComeOutAsRgbaAndCutToTheBox)
{
    vxtest::TempFolder folder;
    for (bool msbFirst : {false, true})
    {
        const auto file = folder.Path() / (msbFirst ? "msb.xwd" : "lsb.xwd");
        vxtest::WriteFile(file, Dump(msbFirst));
        const vxtest::PngImage whole = vxtest::LoadXwd(file);
        ASSERT_EQ(whole.width, 3) << msbFirst;
        ASSERT_EQ(whole.height, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const unsigned char* p = whole.At(x, y);
                EXPECT_EQ(p[0], 10 * x + y) << msbFirst << " " << x << "," << y;
                EXPECT_EQ(p[1], 100 + y);
                EXPECT_EQ(p[2], 200 + x);
                EXPECT_EQ(p[3], 255);
            }
        // A box partly off the screen keeps what lies on it.
        const vxtest::PngImage cut = vxtest::LoadXwd(file, {1, 1, 5, 5});
        ASSERT_EQ(cut.width, 2);
        ASSERT_EQ(cut.height, 1);
        EXPECT_EQ(cut.At(0, 0)[0], 11);
        EXPECT_EQ(cut.At(1, 0)[2], 202);
    }
}

TEST(XwdImage, DamagedDumpsGiveNoPicture)
{
    vxtest::TempFolder folder;
    const std::string good = Dump(false);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string wrongVersion = good;
    wrongVersion[7] = 6;
    std::string wrongFormat = good;
    wrongFormat[11] = 1;
    const Case cases[] = {{"empty", ""},
                          {"header cut short", good.substr(0, 60)},
                          {"pixels cut short", good.substr(0, good.size() - 5)},
                          {"another version", wrongVersion},
                          {"not a ZPixmap", wrongFormat}};
    for (const Case& c : cases)
    {
        const auto file = folder.Path() / "dump.xwd";
        vxtest::WriteFile(file, c.bytes);
        EXPECT_EQ(vxtest::LoadXwd(file).width, 0) << c.what;
    }
    EXPECT_EQ(vxtest::LoadXwd(folder.Path() / "missing.xwd").width, 0);
    // A box wholly off the screen.
    vxtest::WriteFile(folder.Path() / "dump.xwd", good);
    EXPECT_EQ(vxtest::LoadXwd(folder.Path() / "dump.xwd", {10, 10, 4, 4}).width, 0);
}
