#include "AssetTestMedia.h"

#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "core/object/MasterObjectList.h"
#include "core/util/ProjectPath.h"
#include "support/TestMedia.h"

#include <chrono>
#include <thread>

namespace assettest
{
namespace
{
Media MakeMedia()
{
    static vxtest::TempFolder folder;
    Media m;
    m.folder = folder.Path();
    m.clip = folder / "clip.mp4";
    vxtest::MakeTestClip(m.clip, 2, 30);
    m.image = folder / "still.png";
    vxtest::MakeTestStill(m.image);
    vxtest::MakeTestSequence(folder / "seq", "seq", 10);
    m.sequence = folder / "seq" / "seq_0000.png";
    m.wav = folder / "tone.wav";
    vxtest::MakeTestTone(m.wav, 1, 2);
    m.corrupt = folder / "corrupt.mp4";
    vxtest::WriteFile(m.corrupt, "not a movie, only some text");
    return m;
}
}

const Media& GetMedia()
{
    static const Media media = MakeMedia();
    return media;
}

bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done)
{
    for (int i = 0; i < 3000; ++i)
    {
        poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void AssetTest::SetUp()
{
    RegisterAssetClasses();
    GetAssetHooks() = AssetHooks{};
    SetCurrentProjectPath({});
}

void AssetTest::TearDown()
{
    ReleaseAllObjects();
    GetAssetHooks() = AssetHooks{};
    SetCurrentProjectPath({});
    SetNotchPreloadEnabled(true);
    UnregisterAssetClasses();
}
}
