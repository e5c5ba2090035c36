#include "AssetTestKit.h"

#include "support/TestMedia.h"

#include <chrono>

namespace assetkit
{
namespace
{
Media MakeMedia()
{
    static vxtest::TempFolder folder;
    Media m;
    m.folder = folder.Path();
    m.clip = folder / "clip.mp4";
    vxtest::MakeTestClip(m.clip);
    m.still = folder / "still.png";
    vxtest::MakeTestStill(m.still);
    m.seqFolder = folder / "seq";
    vxtest::MakeTestSequence(m.seqFolder, "shot", 10);
    m.wav = folder / "tone.wav";
    vxtest::MakeTestTone(m.wav);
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
