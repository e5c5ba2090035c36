#include "AssetTestKit.h"

#include "platform/ProcessLauncher.h"

#include <chrono>

namespace assetkit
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
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=25", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", m.clip.string()});
    m.still = folder / "still.png";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", m.still.string()});
    m.seqFolder = folder / "seq";
    std::filesystem::create_directories(m.seqFolder);
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10", "-frames:v", "10", "-start_number", "0",
            (m.seqFolder / "shot_%04d.png").string()});
    m.wav = folder / "tone.wav";
    Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=48000", m.wav.string()});
    m.obj = folder / "tri.obj";
    vxtest::WriteFile(m.obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    return m;
}
}

const Media& GetMedia()
{
    static const Media media = MakeMedia();
    return media;
}

void CopyMedia(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}
}
