// Real media files made by ffmpeg once per test program, and a clean object model per test.
#pragma once

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace assettest
{
struct Media
{
    std::filesystem::path folder;
    std::filesystem::path clip;      // 2 s H.264, 320 x 240 at 30 fps
    std::filesystem::path image;     // a PNG still
    std::filesystem::path sequence;  // first frame of a 10-frame PNG sequence (seq_0000.png ...)
    std::filesystem::path wav;       // 1 s 48 kHz stereo sine
    std::filesystem::path corrupt;   // an .mp4 that holds no media
};
const Media& GetMedia();

// Calls poll until done() holds or about 30 s passed.
bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done);

class AssetTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    vxtest::TempFolder temp;
};
}
