#include "platform/app/AppSettings.h"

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
