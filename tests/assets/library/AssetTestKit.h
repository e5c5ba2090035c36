// A project with a scene root and the assets subsystem registered, and real media made once
// per test program by ffmpeg (a clip, stills, a numbered sequence, a sound, a 3D model).
#pragma once

#include "AssetLibraryTestKit.h"

#include <filesystem>
#include <memory>

namespace assetkit
{
struct Media
{
    std::filesystem::path folder;
    std::filesystem::path clip;   // 2 s H.264 320 x 240 at 25 fps
    std::filesystem::path still;  // a PNG
    std::filesystem::path seqFolder;  // shot_0000.png ... shot_0009.png
    std::filesystem::path wav;    // 1 s sine
    std::filesystem::path obj;    // one triangle
};
const Media& GetMedia();
// Copies a made file to target (creating its folder).
void CopyMedia(const std::filesystem::path& source, const std::filesystem::path& target);
}

// The asset library with real media: AssetLibraryTest's object model, scene root and assets
// controller.
class AssetProjectTest : public AssetLibraryTest
{
};
