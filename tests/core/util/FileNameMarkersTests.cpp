/*
 * Checks how version and proxy markers are split out of file names and how numbered images are
 * recognised as sequences. A parse case passes one name to ParseVersionAndProxy and compares the
 * parts with a table row. The sequence tests write small files into a temporary folder, let
 * MakeImageSequencePattern fill a printf-like pattern from one frame's name, then hand that
 * pattern to CountImageSequenceFrames or FormatSequenceFrameName. Files pile up within a test, so
 * an expectation can depend on what was touched before it.
 */
#include "core/util/FileNameMarkers.h"
#include "support/TestFolders.h"

#include <fstream>
#include <gtest/gtest.h>

// Markers are cut out and the rest is joined: clip_20240512 gives version 202405 and leaves
// clip12. Six digits with a letter beat an earlier plain six, so b_123456_654321c yields 654321c
// and keeps b_123456. Among v markers the first gives the version and later ones are dropped too.
// A prx4 wins over an earlier proxy2, but of two proxy markers just the first goes, which leaves
// d_proxy4.
TEST(FileNameMarkers, ParseCases)
{
    struct Case
    {
        const char* name;
        const char* base;
        // Includes the dot; empty when there is none, and .hidden is a base name without
        // extension.
        const char* ext;
        // Given without its underscore and with leading zeros kept, as in v07.
        const char* version;
        // The short spelling prx4 is expected back as proxy4; a name without a proxy marker counts
        // as proxy1.
        const char* proxy;
    } cases[] = {
        {"intro_v3.mp4", "intro", ".mp4", "v3", "proxy1"},
        {"intro_v3_proxy2.mp4", "intro", ".mp4", "v3", "proxy2"},
        {"intro_proxy2_v3.mp4", "intro", ".mp4", "v3", "proxy2"},
        {"show_210512b_prx4.mov", "show", ".mov", "210512b", "proxy4"},
        {"clip_210512.mp4", "clip", ".mp4", "210512", "proxy1"},
        {"logo.png", "logo", ".png", "No version", "proxy1"},
        {"my_video_v2.mov", "my_video", ".mov", "v2", "proxy1"},
        {"take_v1_v2.mov", "take", ".mov", "v1", "proxy1"},
        {"clip_20240512.mp4", "clip12", ".mp4", "202405", "proxy1"},
        {"render_0012345.png", "render5", ".png", "001234", "proxy1"},
        {"a_proxy2_prx4.mp4", "a", ".mp4", "No version", "proxy4"},
        {"noext", "noext", "", "No version", "proxy1"},
        {".hidden", ".hidden", "", "No version", "proxy1"},
        {"C:\\shows\\intro_v07.mp4", "intro", ".mp4", "v07", "proxy1"},
        {"a_1234567a.mp4", "a7a", ".mp4", "123456", "proxy1"},
        {"b_123456_654321c.mov", "b_123456", ".mov", "654321c", "proxy1"},
        {"x_v_v2_vv_v03.mp4", "x_v_vv", ".mp4", "v2", "proxy1"},
        {"y_v1v_v2.mp4", "yv", ".mp4", "v1", "proxy1"},
        {"c_proxy_proxy3_prx_prx.png", "c_proxy_prx_prx", ".png", "No version", "proxy3"},
        {"d_proxy12_proxy4.mp4", "d_proxy4", ".mp4", "No version", "proxy12"},
        {"_v5", "", "", "v5", "proxy1"},
        {"e_12345.mp4", "e_12345", ".mp4", "No version", "proxy1"},
    };
    for (const Case& c : cases)
    {
        FileNameMarkers m = ParseVersionAndProxy(c.name);
        EXPECT_EQ(m.baseName, c.base) << c.name;
        EXPECT_EQ(m.extension, c.ext) << c.name;
        EXPECT_EQ(m.version, c.version) << c.name;
        EXPECT_EQ(m.proxy, c.proxy) << c.name;
    }
}

TEST(FileNameMarkers, ImageSequences)
{
    vxtest::TempFolder folder;
    auto touch = [&](const char* name) { std::ofstream(folder / name) << "x"; };
    std::string pattern;
    touch("shot_0005.png");
    // The pattern is filled in even though the answer is false: frame 5 alone makes no sequence.
    EXPECT_FALSE(MakeImageSequencePattern(folder / "shot_0005.png", pattern));
    EXPECT_EQ(pattern, "shot_%04d.png");
    touch("shot_0000.png");
    touch("shot_0001.png");
    touch("shot_12345.png");
    ASSERT_TRUE(MakeImageSequencePattern(folder / "shot_0005.png", pattern));
    // Frames 0, 1 and 5 make 3. The gap does not end the count, and shot_12345.png is left out
    // although %04d could print that number.
    EXPECT_EQ(CountImageSequenceFrames(folder / "shot_0005.png", pattern), 3);

    touch("frame_000001.png");
    touch("frame_000000.png");
    // Both frames exist, but six digits after an underscore are what ParseCases reads as a
    // version.
    EXPECT_FALSE(MakeImageSequencePattern(folder / "frame_000001.png", pattern));
    for (const char* name : {"0001.png", "img7.png", "shot_0001.mp4"})
    {
        touch(name);
        EXPECT_FALSE(MakeImageSequencePattern(folder / name, pattern)) << name;
    }
    touch("shot_v3_0001.png");
    EXPECT_FALSE(MakeImageSequencePattern(folder / "shot_v3_0001.png", pattern));
    touch("shot_0000_v3.png");
    // The pattern puts the version behind the frame number, so shot_0000_v3.png turns the answer
    // true; shot_0000.png did not help the call before.
    ASSERT_TRUE(MakeImageSequencePattern(folder / "shot_v3_0001.png", pattern));
    EXPECT_EQ(pattern, "shot_%04d_v3.png");
}

TEST(FileNameMarkers, PercentInNamesNeverReachesAFormat)
{
    vxtest::TempFolder folder;
    std::ofstream(folder / "100%s_%n_0000.png") << "x";
    std::ofstream(folder / "100%s_%n_0001.png") << "x";
    std::string pattern;
    ASSERT_TRUE(MakeImageSequencePattern(folder / "100%s_%n_0001.png", pattern));
    // Percent signs from the name are doubled, which leaves %04d as the one conversion; formatting
    // frame 7 turns them back into single ones.
    EXPECT_EQ(pattern, "100%%s_%%n_%04d.png");
    EXPECT_EQ(FormatSequenceFrameName(pattern, 7), "100%s_%n_0007.png");
    EXPECT_EQ(CountImageSequenceFrames(folder / "100%s_%n_0001.png", pattern), 2);
    EXPECT_EQ(CountImageSequenceFrames(folder / "missing" / "a_0001.png", pattern), 0);
}

// Names in project files and peers' records are not bounded by the file system: a marker with a
// hundred thousand digits is read like a short one, and no name takes the program down.
TEST(FileNameMarkers, VeryLongNamesAreReadWhole)
{
    // As a bare number after an underscore, the first six sevens become the version and the other
    // 99,994 stay in the base name.
    const std::string digits(100000, '7');
    struct Case
    {
        std::string name, base, version, proxy;
    } cases[] = {
        {"clip_v" + digits + ".mp4", "clip", "v" + digits, "proxy1"},
        {"clip_proxy" + digits + ".mp4", "clip", "No version", "proxy" + digits},
        {"clip_prx" + digits + ".mp4", "clip", "No version", "proxy" + digits},
        {"clip_" + digits + ".mp4", "clip" + digits.substr(6), digits.substr(0, 6), "proxy1"},
        {std::string(100000, 'a') + "_v2.mov", std::string(100000, 'a'), "v2", "proxy1"},
    };
    for (const Case& c : cases)
    {
        FileNameMarkers m = ParseVersionAndProxy(c.name);
        EXPECT_EQ(m.baseName, c.base) << c.name.substr(0, 20);
        EXPECT_EQ(m.version, c.version) << c.name.substr(0, 20);
        EXPECT_EQ(m.proxy, c.proxy) << c.name.substr(0, 20);
    }
    vxtest::TempFolder folder;
    std::string pattern;
    EXPECT_FALSE(MakeImageSequencePattern(folder / ("shot" + digits + ".png"), pattern));
    // The width is the digit count, here 100000, after the zero flag.
    EXPECT_EQ(pattern, "shot%0100000d.png");
}

// An image's kind is told by its extension whatever its letter case, as the asset import tells
// it; a sequence written by a camera or a render farm as "Shot_0001.Png" is a sequence too, and
// its pattern and frame names keep the extension as it is written.
TEST(FileNameMarkers, ImageSequencesOfAnyExtensionCase)
{
    vxtest::TempFolder folder;
    auto touch = [&](const std::string& name) { std::ofstream(folder / name) << "x"; };
    for (const char* ext : {".png", ".PNG", ".Png", ".jPeG", ".Tif"})
    {
        touch(std::string("take_0000") + ext);
        touch(std::string("take_0001") + ext);
        std::string pattern;
        EXPECT_TRUE(MakeImageSequencePattern(folder / (std::string("take_0001") + ext), pattern)) << ext;
        EXPECT_EQ(pattern, std::string("take_%04d") + ext);
        // Pairs in .png, .PNG and .Png share the folder, so a count of 2 also shows that frames
        // are matched by exact letter case.
        EXPECT_EQ(CountImageSequenceFrames(folder / (std::string("take_0001") + ext), pattern), 2) << ext;
    }
    touch("take_0000.Mp4");
    touch("take_0001.Mp4");
    std::string pattern;
    // Frames 0 and 1 are both there, so the refusal rests on the extension.
    EXPECT_FALSE(MakeImageSequencePattern(folder / "take_0001.Mp4", pattern));
}

// A frame name that is a link to nothing is no frame: the count is what can be read, so the
// sequence plays to its last readable frame.
TEST(FileNameMarkers, ALinkToNothingIsNoFrameOfTheSequence)
{
    vxtest::TempFolder folder;
    std::ofstream(folder / "shot_0000.png") << "x";
    std::ofstream(folder / "shot_0001.png") << "x";
    std::filesystem::create_symlink(folder / "nowhere.png", folder / "shot_0002.png");
    std::string pattern;
    ASSERT_TRUE(MakeImageSequencePattern(folder / "shot_0001.png", pattern));
    EXPECT_EQ(CountImageSequenceFrames(folder / "shot_0001.png", pattern), 2);
}
