#include "support/TestMedia.h"

#include "platform/ProcessLauncher.h"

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
}
