// The built program started on the desktop back end with a display that does not exist: it
// ends at once with a non-zero status and says why, on stderr and in its log.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A display number with no X server behind it on this machine.
std::string AbsentDisplay()
{
    for (int n = 7731;; ++n)
    {
        std::error_code ec;
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n), ec) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock", ec))
            return ":" + std::to_string(n);
    }
}
}  // namespace

TEST(DisplayFailureRun, AnAbsentDisplayIsNamedOnStderrAndInTheLog)
{
    vxtest::ProgramRun run;
    const std::string display = AbsentDisplay();
    run.SetEnv("DISPLAY=" + display);
    ASSERT_TRUE(run.Run({}, 120s)) << run.Err();
    EXPECT_NE(run.ExitCode(), 0) << run.Err();
    const std::string line = "Cannot open the display \"" + display + "\": ";
    const std::string err = run.Err();
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    // GLFW's own reason follows the display's name.
    EXPECT_GT(err.find('\n', at), at + line.size()) << err;
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("[error]"), std::string::npos) << log;
}
