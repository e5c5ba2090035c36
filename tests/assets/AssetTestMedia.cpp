#include "AssetTestMedia.h"

#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "core/object/MasterObjectList.h"
#include "core/util/ProjectPath.h"
#include "platform/ProcessLauncher.h"

#include <chrono>
#include <thread>

namespace assettest
{
namespace
{
void Ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
    vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(args, std::chrono::seconds(60));
    ASSERT_TRUE(r.Succeeded()) << r.err;
}

Media MakeMedia()
{
    static vxtest::TempFolder folder;
    Media m;
    m.folder = folder.Path();
    m.clip = folder / "clip.mp4";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=30", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            m.clip.string()});
    m.image = folder / "still.png";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", m.image.string()});
    std::filesystem::create_directories(folder / "seq");
    m.sequence = folder / "seq" / "seq_0000.png";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10", "-frames:v", "10", "-start_number", "0",
            (folder / "seq" / "seq_%04d.png").string()});
    m.wav = folder / "tone.wav";
    Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=48000", "-ac", "2", m.wav.string()});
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
