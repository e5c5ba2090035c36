// A project with a scene root and the asset classes registered, and real media made once per
// test program by ffmpeg (a clip, stills, a numbered sequence, a sound, a 3D model).
#pragma once

#include "ProjectTestKit.h"
#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "stage/SceneRoot.h"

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

class AssetProjectTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        RegisterAssetClasses();
        GetAssetHooks() = AssetHooks{};
        // The project manager registers the asset sections only when there is a scene root.
        pm.reset();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        pm = std::make_unique<ProjectManager>();
        SetProjectManager(pm.get());
        pm->Startup();
        pm->hooks.wallClock = [] { return std::time_t(1773576000); };
    }
    void TearDown() override
    {
        SetProjectManager(nullptr);
        pm.reset();
        SetSceneRoot(nullptr);
        scene.reset();
        ProjectTest::TearDown();
        GetAssetHooks() = AssetHooks{};
        UnregisterAssetClasses();
    }

    std::unique_ptr<SceneRoot> scene;
};
