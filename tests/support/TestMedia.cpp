#include "support/TestMedia.h"

#include "platform/ProcessLauncher.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vxtest
{
bool RunFfmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
    vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(args, std::chrono::seconds(60));
    EXPECT_TRUE(r.Succeeded()) << r.err;
    return r.Succeeded();
}

void MakeTestClip(const std::filesystem::path& path, double seconds, int fps, int width, int height)
{
    const std::string source = "testsrc=duration=" + std::to_string(seconds) + ":size=" + std::to_string(width) +
                               "x" + std::to_string(height) + ":rate=" + std::to_string(fps);
    RunFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-pix_fmt", "yuv420p", path.string()});
}

void MakeTestStill(const std::filesystem::path& path, int width, int height)
{
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height),
               "-frames:v", "1", path.string()});
}

void MakeTestSequence(const std::filesystem::path& folder, const std::string& prefix, int frames, int fps)
{
    std::filesystem::create_directories(folder);
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=" + std::to_string(fps), "-frames:v",
               std::to_string(frames), "-start_number", "0", (folder / (prefix + "_%04d.png")).string()});
}

void MakeTestTone(const std::filesystem::path& path, double seconds, int channels)
{
    RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds) + ":sample_rate=48000",
               "-ac", std::to_string(channels), path.string()});
}

void MakeTestBoxObj(const std::filesystem::path& path)
{
    std::string text;
    const float x[2] = {0.0f, 2.0f}, y[2] = {0.0f, 1.0f}, z[2] = {0.0f, 0.5f};
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(x[i & 1]) + " " + std::to_string(y[(i >> 1) & 1]) + " " +
                std::to_string(z[(i >> 2) & 1]) + "\n";
    text += "f 1 2 4\nf 1 4 3\nf 5 6 8\nf 5 8 7\nf 1 2 6\nf 1 6 5\nf 3 4 8\nf 3 8 7\n";
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, text);
}
}
