// The command-line parser: exact matching, the one-value rule, launch parameters.
#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
using Args = std::vector<std::string>;

TEST(LaunchOptions, EmptyListDoesNothing)
{
    LaunchOptions o;
    EXPECT_FALSE(ParseLaunchArguments(o, {}));
    EXPECT_TRUE(o.launchParameters.empty());
    EXPECT_FALSE(o.remoteSupport);
}

struct ValueCase
{
    Args args;
    std::string project;
    bool remoteSupport;
    size_t parameters;
};

TEST(LaunchOptions, ProjectTakesExactlyOneValue)
{
    const ValueCase cases[] = {
        {{"-project", "a.vx"}, "a.vx", false, 0},
        {{"-project", "a.vx", "b.vx"}, "", false, 1},  // two values: ignored; (a.vx, b.vx) kept
        {{"-project", "-support"}, "", true, 0},
        {{"-project"}, "", false, 0},
        {{"-project", "a.vx", "-project", "b.vx"}, "b.vx", false, 0},  // the last one wins
        {{"-Project", "a.vx"}, "", false, 1},                          // case-sensitive
        {{"-projectx", "a.vx"}, "", false, 1},                         // whole argument only
    };
    for (const ValueCase& c : cases)
    {
        LaunchOptions o;
        EXPECT_TRUE(ParseLaunchArguments(o, c.args));
        EXPECT_EQ(o.projectFile, c.project) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(o.remoteSupport, c.remoteSupport);
        EXPECT_EQ(o.launchParameters.size(), c.parameters) << c.args.size();
    }
    LaunchOptions o;
    ParseLaunchArguments(o, {"-project", "a.vx", "b.vx"});
    ASSERT_EQ(o.launchParameters.size(), 1u);
    EXPECT_EQ(o.launchParameters[0], std::make_pair(std::string("a.vx"), std::string("b.vx")));
}

TEST(LaunchOptions, WindowValueIsOneArgumentOfTwoOrFourNumbers)
{
    struct Case
    {
        Args args;
        int x, y, w, h;
    };
    const int u = -32768;
    const Case cases[] = {
        {{"-window", "100", "200"}, u, u, u, u},
        {{"-window", "100 200"}, 100, 200, u, u},
        {{"-window", "100 200 640 480"}, 100, 200, 640, 480},
        {{"-window", "100 200 640"}, u, u, u, u},
        {{"-window", "100  200 300"}, 100, u, 200, 300},  // an empty part leaves its member
        {{"-window", "100 x 640 480"}, 100, u, u, u},   // reading stops at the first non-number
    };
    for (const Case& c : cases)
    {
        LaunchOptions o;
        ParseLaunchArguments(o, c.args);
        EXPECT_EQ(o.windowX, c.x) << c.args[1];
        EXPECT_EQ(o.windowY, c.y) << c.args[1];
        EXPECT_EQ(o.windowWidth, c.w) << c.args[1];
        EXPECT_EQ(o.windowHeight, c.h) << c.args[1];
    }
}

TEST(LaunchOptions, EveryOptionOfTheTableIsRecognised)
{
    // An option is never the key of a launch parameter; an unknown word followed by a plain
    // argument is.
    const char* options[] = {"-log", "-project", "-start-aqa_testrun", "-window", "-clear", "-secondary", "-nic",
                             "-vornet", "-most_recent", "-transfer-proj", "-support", "-earlyaccess",
                             "-no_notch_preload", "-ostrelv2", "-norest", "-profiler", "-no_vornet_entry",
                             "-okuldebug", "-dpi_scale", "-qa", "-start-aqa_macro", "-legacy", "-omit",
                             "-no_bugsplat", "-ASIO"};
    static_assert(std::size(options) == 25);
    for (const char* option : options)
    {
        LaunchOptions o;
        ParseLaunchArguments(o, {option, "1"});
        EXPECT_TRUE(o.launchParameters.empty()) << option;
    }
    LaunchOptions unknown;
    ParseLaunchArguments(unknown, {"-mostrecent", "1"});
    EXPECT_EQ(unknown.launchParameters.size(), 1u);

    LaunchOptions o;
    ParseLaunchArguments(o, {"-most_recent", "-transfer-proj"});
    EXPECT_TRUE(o.mostRecentRequest);
    EXPECT_TRUE(o.transferFolderRequest);
    EXPECT_FALSE(o.clearCacheRequest);
}

TEST(LaunchOptions, DpiScaleIsClamped)
{
    const std::pair<const char*, float> cases[] = {{"7", 3.0f},    {"0.1", 0.5f},  {"abc", 0.5f}, {"1.25", 1.25f},
                                                      {"nan", 0.5f},  {"NAN", 0.5f},  {"inf", 3.0f},  {"0x1p-9", 0.5f},
                                                      {"1e999", 3.0f}};
    for (const auto& [text, expected] : cases)
    {
        LaunchOptions o;
        ParseLaunchArguments(o, {"-dpi_scale", text});
        EXPECT_FLOAT_EQ(o.uiScale, expected) << text;
    }
}

TEST(LaunchOptions, OmitTakesItsFirstNumberModulo32EvenWithADash)
{
    LaunchOptions o;
    ParseLaunchArguments(o, {"-omit", "33"});
    EXPECT_EQ(o.omittedDeviceFamilies, 1u << 1);
    LaunchOptions last;
    ParseLaunchArguments(last, {"-omit"});
    EXPECT_EQ(last.omittedDeviceFamilies, 0u);
    LaunchOptions dash;
    ParseLaunchArguments(dash, {"-omit", "-5"});
    EXPECT_EQ(dash.omittedDeviceFamilies, 1u << 27);
}

// "-omit 8 14": every family number that follows is omitted, not only the first; the numbers
// end at the next argument that is no number (an option, a launch parameter's key).
TEST(LaunchOptions, OmitTakesEveryFamilyNumberThatFollows)
{
    LaunchOptions o;
    ParseLaunchArguments(o, {"-omit", "8", "14"});
    EXPECT_EQ(o.omittedDeviceFamilies, (1u << 8) | (1u << 14));

    LaunchOptions withOption;
    ParseLaunchArguments(withOption, {"-omit", "2", "3", "33", "-support", "9"});
    EXPECT_EQ(withOption.omittedDeviceFamilies, (1u << 1) | (1u << 2) | (1u << 3));
    EXPECT_TRUE(withOption.remoteSupport);

    LaunchOptions withParameter;
    ParseLaunchArguments(withParameter, {"-omit", "5", "speed", "6"});
    EXPECT_EQ(withParameter.omittedDeviceFamilies, 1u << 5);
    EXPECT_EQ(FindLaunchParameter(withParameter, "speed"), "6");

    // A first argument that is no number ends the list: the pair after it is a parameter.
    LaunchOptions notANumber;
    ParseLaunchArguments(notANumber, {"-omit", "x", "speed", "6"});
    EXPECT_EQ(notANumber.omittedDeviceFamilies, 1u << 0);
    EXPECT_EQ(FindLaunchParameter(notANumber, "speed"), "6");

    // Only the first may begin with '-'; a later one is the next option or nothing.
    LaunchOptions negative;
    ParseLaunchArguments(negative, {"-omit", "-5", "-6"});
    EXPECT_EQ(negative.omittedDeviceFamilies, 1u << 27);

    // The options file's text is split at blanks and read the same way.
    LaunchOptions file;
    ParseLaunchArguments(file, SplitAtBlanks("-omit 8 14 -qa"));
    EXPECT_EQ(file.omittedDeviceFamilies, (1u << 8) | (1u << 14));
    EXPECT_TRUE(file.qaMenu);
}

TEST(LaunchOptions, NicNameAndIndex)
{
    LaunchOptions o;
    ParseLaunchArguments(o, {"-nic", "eth0 2"});
    EXPECT_EQ(o.networkInterfaceName, "eth0");
    EXPECT_EQ(o.networkInterfaceIndex, 2);
    LaunchOptions n;
    ParseLaunchArguments(n, {"-nic", "eth1"});
    EXPECT_EQ(n.networkInterfaceName, "eth1");
    EXPECT_EQ(n.networkInterfaceIndex, -1);
}

TEST(LaunchOptions, FlagsSetTheirSwitches)
{
    LaunchOptions o;
    ParseLaunchArguments(o, {"-secondary", "-earlyaccess", "-no_notch_preload", "-okuldebug", "-qa", "-legacy",
                             "-no_bugsplat", "-ASIO", "-clear", "-ostrelv2", "-norest", "-profiler"});
    EXPECT_TRUE(o.secondary);
    EXPECT_TRUE(o.cluster);
    EXPECT_TRUE(o.earlyAccess);
    EXPECT_FALSE(o.notchPreload);
    EXPECT_TRUE(o.okulDebug);
    EXPECT_TRUE(o.qaMenu);
    EXPECT_TRUE(o.legacyMode);
    EXPECT_FALSE(o.crashReporter);
    EXPECT_TRUE(o.asioAudio);
    EXPECT_TRUE(o.clearCacheRequest);
    EXPECT_EQ(o.frontPanelModel, 2);
    EXPECT_TRUE(o.launchParameters.empty());
    LaunchOptions v;
    ParseLaunchArguments(v, {"-vornet", "-log"});
    EXPECT_TRUE(v.cluster);
    EXPECT_FALSE(v.secondary);
    EXPECT_TRUE(v.remoteSupport);
}

TEST(LaunchOptions, HeadlessFramesAndScreenshot)
{
    LaunchOptions o;
    ParseLaunchArguments(o, {"-headless", "-frames", "12", "-screenshot", "/tmp/shots dir"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frameLimit, 12);
    EXPECT_EQ(o.screenshotFolder, "/tmp/shots dir");
    LaunchOptions bad;
    ParseLaunchArguments(bad, {"-frames", "many"});
    EXPECT_EQ(bad.frameLimit, -1);
}

TEST(LaunchOptions, PlainArgumentsBecomeLaunchParameters)
{
    LaunchOptions o;
    ParseLaunchArguments(o, {"speed", "5", "a", "b", "c"});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"speed", "5"}, {"5", "a"}, {"a", "b"}, {"b", "c"}};
    EXPECT_EQ(o.launchParameters, expected);
    EXPECT_EQ(FindLaunchParameter(o, "speed"), "5");
    EXPECT_EQ(FindLaunchParameter(o, "Speed"), "");

    LaunchOptions neg;
    ParseLaunchArguments(neg, {"speed", "-5"});
    EXPECT_TRUE(neg.launchParameters.empty());
    // Unknown options are plain arguments too.
    LaunchOptions unknown;
    ParseLaunchArguments(unknown, {"-unknown", "x"});
    ASSERT_EQ(unknown.launchParameters.size(), 1u);
    EXPECT_EQ(unknown.launchParameters[0].first, "-unknown");
}

TEST(LaunchOptions, CommandLineSkipsTheProgramName)
{
    const char* argv[] = {"vorexa", "-qa", "x y"};
    EXPECT_EQ(CommandLineArguments(3, argv), (std::vector<std::string>{"-qa", "x y"}));
    EXPECT_TRUE(CommandLineArguments(1, argv).empty());
}

TEST(LaunchOptions, SplitAtBlanksKeepsEmptyParts)
{
    EXPECT_EQ(SplitAtBlanks("a  b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitAtBlanks(""), (std::vector<std::string>{""}));
}
}
