/*
 * Puts an argument list, program name first, into a fresh settings object, then checks what
 * ReadAppLayerOptions returns and writes back into that object. Frame pacing is read from the
 * process environment instead.
 */
#include "platform_app/AppSettings.h"

#include <gtest/gtest.h>

using namespace vxapp;

TEST(AppSettings, ReadsTheVerificationOptions)
{
    AppSettings settings;
    settings.arguments = {"vorexa", "-project", "a.vx", "-frames", "12", "-screenshot", "/tmp/shots", "-headless"};
    EXPECT_TRUE(ReadAppLayerOptions(settings));
    EXPECT_EQ(settings.exitAfterFrames, 12);
    EXPECT_EQ(settings.screenshotFolder, "/tmp/shots");
    EXPECT_TRUE(settings.headless);
}

TEST(AppSettings, RefusesMissingOrBadValues)
{
    // "12x" is refused whole, not read as 12, and "-headless" after "-screenshot" does not pass as
    // a folder.
    for (std::vector<std::string> args : {std::vector<std::string>{"vorexa", "-frames"},
                                          std::vector<std::string>{"vorexa", "-frames", "0"},
                                          std::vector<std::string>{"vorexa", "-frames", "12x"},
                                          std::vector<std::string>{"vorexa", "-screenshot", "-headless"}})
    {
        AppSettings settings;
        settings.arguments = args;
        EXPECT_FALSE(ReadAppLayerOptions(settings)) << args.back();
        EXPECT_EQ(settings.exitAfterFrames, 0);
    }
}

TEST(AppSettings, OnlyTheTestSettingUnpacesTheFrames)
{
    for (const char* value : {"unpaced", "", "yes"})
    {
        // The final 1 overwrites the value the previous round left.
        setenv("VOREXA_TEST_FRAMES", value, 1);
        AppSettings settings;
        settings.arguments = {"vorexa", "-headless"};
        EXPECT_TRUE(ReadAppLayerOptions(settings));
        // The std::string makes this compare text, not pointers.
        EXPECT_EQ(settings.unpacedFrames, std::string(value) == "unpaced") << value;
    }
    // Covers the unset variable, and keeps the last round's "yes" from reaching later tests in
    // this process.
    unsetenv("VOREXA_TEST_FRAMES");
    AppSettings settings;
    settings.arguments = {"vorexa", "-headless"};
    EXPECT_TRUE(ReadAppLayerOptions(settings));
    EXPECT_FALSE(settings.unpacedFrames);
}
