#include "core/util/WebLinks.h"

#include "LogCapture.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/VersionInfo.h"
#include "support/ScopedDisplay.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class WebLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearWebLinks();
        SetProgramVersion("4.2.1-17-gabc1234");
    }
    void TearDown() override
    {
        ClearWebLinks();
        SetProgramVersion(ProgramBuildText());
        SetShellOpenProgram("xdg-open");
    }
    vxtest::LogCapture log;
};

const char* kQuery = "software=Vorexa4&version=4.2.1&commit=17&buildConfig=shipping";

using vxtest::ScopedDisplay;
}

TEST_F(WebLinksTest, SoftwareQueryFromTheProgramsVersion)
{
    EXPECT_EQ(BuildSoftwareQuery(), kQuery);
    SetProgramVersion("5.0.0-EA3-2-gdef");
    EXPECT_EQ(BuildSoftwareQuery(), "software=Vorexa5&version=5.0.0-EA3&commit=EA3&buildConfig=shipping");
}

TEST_F(WebLinksTest, UnregisteredNamesUseTheDefaultBase)
{
    EXPECT_EQ(BuildWebLink("userguides"), std::string("?") + kQuery);
    SetWebLinkDefaultBase("https://vorexa.example");
    EXPECT_EQ(BuildWebLink("userguides"), std::string("https://vorexa.example?") + kQuery);
    EXPECT_EQ(GetWebLink("userguides"), "");
    EXPECT_EQ(GetWebLink("userguides", "a=1"), "");
}

TEST_F(WebLinksTest, RegisteredLinksWithAndWithoutQueries)
{
    EXPECT_TRUE(RegisterWebLink("download", "https://a.example/first"));
    EXPECT_TRUE(RegisterWebLink("download", "https://a.example/second"));  // the second stays
    RegisterWebLink("downloadURL", "https://a.example/file");
    EXPECT_EQ(BuildWebLink("download"), std::string("https://a.example/second?") + kQuery);
    EXPECT_EQ(BuildWebLink("download", "projName=x&ID=3"), std::string("https://a.example/second?") + kQuery + "&projName=x&ID=3");
    EXPECT_EQ(GetWebLink("download"), "https://a.example/second");
    EXPECT_EQ(GetWebLink("download", "q=1"), "https://a.example/second?q=1");
    EXPECT_EQ(GetWebLink("downloadURL"), "https://a.example/file");
    EXPECT_EQ(GetWebLink("Download"), "");  // letter case counts
}

// A registered address that carries a query of its own (or a fragment) is joined with "&",
// the fragment kept last, so that the address stays one query a server can read.
TEST_F(WebLinksTest, AnAddressWithItsOwnQueryIsJoinedWithAnAmpersand)
{
    struct Case
    {
        const char* registered;
        const char* extra;
        std::string built;  // BuildWebLink
        std::string plain;  // GetWebLink with "q=1"
    } cases[] = {
        {"https://a.example/news?page=2", "", std::string("https://a.example/news?page=2&") + kQuery,
         "https://a.example/news?page=2&q=1"},
        {"https://a.example/news?page=2", "ID=3", std::string("https://a.example/news?page=2&") + kQuery + "&ID=3",
         "https://a.example/news?page=2&q=1"},
        {"https://a.example/news?", "", std::string("https://a.example/news?") + kQuery, "https://a.example/news?q=1"},
        {"https://a.example/help#intro", "ID=3", std::string("https://a.example/help?") + kQuery + "&ID=3#intro",
         "https://a.example/help?q=1#intro"},
        {"https://a.example/help?page=2#intro", "", std::string("https://a.example/help?page=2&") + kQuery + "#intro",
         "https://a.example/help?page=2&q=1#intro"},
    };
    for (const Case& c : cases)
    {
        RegisterWebLink("news", c.registered);
        EXPECT_EQ(BuildWebLink("news", c.extra), c.built) << c.registered;
        EXPECT_EQ(GetWebLink("news", "q=1"), c.plain) << c.registered;
        EXPECT_EQ(GetWebLink("news"), c.registered) << c.registered;
    }
}

TEST_F(WebLinksTest, QueryValuesAreEscaped)
{
    EXPECT_EQ(EscapeQueryValue("a b&c=d#e+f%g\nh"), "a%20b%26c%3Dd%23e%2Bf%25g%0Ah");
    EXPECT_EQ(EscapeQueryValue("Ann-Marie_x.y~z"), "Ann-Marie_x.y~z");
    EXPECT_EQ(EscapeQueryValue(""), "");
}

TEST_F(WebLinksTest, OpenUrlOpensOnlyWebAddresses)
{
    vxtest::TempFolder temp;
    ScopedDisplay display(":99");
    fs::path marker = temp / "opened";
    fs::path script = temp / "opener.sh";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n", marker.c_str());
        std::fclose(f);
    }
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    for (const char* refused : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://a.example/x", ""})
    {
        OpenUrlAsync(refused);
        EXPECT_TRUE(log.Contains(std::string("Refused to open \"") + refused + "\": not a web address."));
    }
    OpenUrlAsync("https://a.example/page?x=1&y=2");
    OpenUrlAsync("HTTP://a.example/other");
    while (ReapShellOpenChildren() > 0) std::this_thread::yield();
    // The two openers run side by side, so their lines may come in either order.
    std::vector<std::string> opened;
    std::istringstream lines(vxtest::ReadFile(marker));
    for (std::string line; std::getline(lines, line);) opened.push_back(line);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"HTTP://a.example/other", "https://a.example/page?x=1&y=2"}));
}

TEST_F(WebLinksTest, OpenUrlWithoutADesktopOnlyLogs)
{
    ScopedDisplay display(nullptr);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) GTEST_SKIP() << "a Wayland desktop is present";
    OpenUrlAsync("https://a.example/page");
    EXPECT_TRUE(log.Contains("No desktop to open \"https://a.example/page\" on."));
}
