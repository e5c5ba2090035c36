// Tests that need a real X display: without one, the test runs itself again under xvfb-run
// (1920 x 1080 x 24), so that it needs no desktop of its own; that run's outcome stands.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vxtest
{
inline bool HaveXDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// The exit status of this test program running the current test alone under xvfb-run.
inline int RunCurrentTestUnderXvfb(std::string& command)
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return -1;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    command = std::string("/usr/bin/xvfb-run -a -s '-screen 0 1920x1080x24' '") + self + "' --gtest_filter=" +
              test->test_suite_name() + "." + test->name() + " >/dev/null 2>&1";
    return std::system(command.c_str());
}
}  // namespace vxtest

// At the start of a test body: without a display, reruns the test under xvfb-run and returns.
#define VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY()                                                             \
    do                                                                                                    \
    {                                                                                                     \
        if (!vxtest::HaveXDisplay())                                                                      \
        {                                                                                                 \
            if (::access("/usr/bin/xvfb-run", X_OK) != 0)                                                 \
                GTEST_SKIP() << "no display and xvfb-run is missing: scripts/setup installs xvfb and xauth"; \
            std::string rerun;                                                                            \
            EXPECT_EQ(vxtest::RunCurrentTestUnderXvfb(rerun), 0) << rerun;                                \
            return;                                                                                       \
        }                                                                                                 \
    } while (0)
