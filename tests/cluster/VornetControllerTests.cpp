// The Vornet controller: its names as a window of the registry, the project's "Vornet" section
// and the cluster settings it stores as preferences.
#include "cluster/VornetController.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/Preferences.h"
#include "support/TestFolders.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
rapidjson::Document Parse(const char* text)
{
    rapidjson::Document doc;
    doc.Parse(text);
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}
}

TEST(VornetController, IsTheVornetManagementWindowAndStartsWithTheStartupSwitch)
{
    VornetController off;
    EXPECT_STREQ(off.GetName(), "Vornet");
    EXPECT_EQ(off.GetTitle(), "VORNET MANAGEMENT");
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(off.projectsConsistent);
    EXPECT_TRUE(off.transferFlagA && off.transferFlagB);
    EXPECT_EQ(off.transferLog.Limit, 4096);
    VornetController on(true);
    EXPECT_TRUE(on.enabled);
}

TEST(VornetController, TheProjectSectionSetsTheSwitch)
{
    vxtest::ScopedAppFolders folders;
    struct Case
    {
        const char* section;
        bool before, forCluster, after;
    };
    const Case cases[] = {
        {R"({"Enabled": true})", false, false, true},
        {R"({"Enabled": false})", true, false, false},
        // Only the JSON value true turns it on.
        {R"({"Enabled": 1})", true, false, false},
        {R"({"Enabled": "true"})", true, false, false},
        {R"({})", true, false, false},
        {R"([])", true, false, false},
        // A load the cluster asked for turns it on whatever the file says.
        {R"({"Enabled": false})", false, true, true},
        {R"([])", false, true, true},
    };
    for (const Case& c : cases)
    {
        VornetController controller(c.before);
        controller.openedForCluster = c.forCluster;
        controller.ReadSettings(Parse(c.section));
        EXPECT_EQ(controller.enabled, c.after) << c.section << " for cluster " << c.forCluster;
    }
}

TEST(VornetController, TheDiscoveryGroupOfAProjectIsStoredAsAPreference)
{
    vxtest::ScopedAppFolders folders;
    std::string address = "233.86.79.82";
    int port = 24442;
    std::string path;
    VornetController controller(false, {&address, &port, &path});
    controller.ReadSettings(Parse(R"({"Enabled": true, "CastAddr": "239.1.2.3", "CastPort": 25000})"));
    EXPECT_TRUE(controller.enabled);
    EXPECT_EQ(address, "239.1.2.3");
    EXPECT_EQ(port, 25000);
    std::string stored;
    ASSERT_TRUE(GetPreferenceString("VornetCastAddr", stored, false));
    EXPECT_EQ(stored, "239.1.2.3");
    const std::string text = vxtest::ReadFile(folders.ConfigDir() / "preferences.json");
    EXPECT_NE(text.find("\"VornetCastPort\""), std::string::npos) << text;
    EXPECT_NE(text.find("25000"), std::string::npos) << text;

    // Without the keys the group stays as it is.
    controller.ReadSettings(Parse(R"({"Enabled": false, "CastPort": "26000"})"));
    EXPECT_EQ(address, "239.1.2.3");
    EXPECT_EQ(port, 25000);
}

TEST(VornetController, AProjectPortOutsideTheUdpRangeLeavesTheDiscoveryPortAsItWas)
{
    vxtest::ScopedAppFolders folders;
    std::string address = "233.86.79.82";
    int port = 24442;
    std::string path;
    VornetController controller(false, {&address, &port, &path});
    controller.ReadSettings(Parse(R"({"CastPort": 25000})"));
    ASSERT_EQ(port, 25000);
    struct Case
    {
        const char* section;
        int kept;
        bool warned;
    };
    const Case cases[] = {
        {R"({"CastPort": 90000})", 25000, true},
        {R"({"CastPort": 65536})", 25000, true},
        {R"({"CastPort": -1})", 25000, true},
        {R"({"CastPort": -2147483648})", 25000, true},
        {R"({"CastPort": 65535})", 65535, false},
        {R"({"CastPort": 0})", 25000, true},
        {R"({"CastPort": 1})", 1, false},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        controller.ReadSettings(Parse(c.section));
        EXPECT_EQ(port, c.kept) << c.section;
        rapidjson::Document prefs;
        prefs.Parse(vxtest::ReadFile(folders.ConfigDir() / "preferences.json").c_str());
        ASSERT_TRUE(prefs.IsObject() && prefs.HasMember("VornetCastPort") && prefs["VornetCastPort"].IsInt()) << c.section;
        EXPECT_EQ(prefs["VornetCastPort"].GetInt(), c.kept) << c.section;
        EXPECT_EQ(log.Contains("no UDP port"), c.warned) << c.section << " " << log.Text();
        port = 25000;
        SetPreferenceInt("VornetCastPort", 25000);
    }
}

TEST(VornetController, AProjectGroupThatIsNoMulticastAddressLeavesTheDiscoveryGroupAsItWas)
{
    vxtest::ScopedAppFolders folders;
    std::string address = "233.86.79.82";
    int port = 24442;
    std::string path;
    VornetController controller(false, {&address, &port, &path});
    controller.ReadSettings(Parse(R"({"CastAddr": "239.1.2.3"})"));
    ASSERT_EQ(address, "239.1.2.3");
    struct Case
    {
        const char* section;
        const char* kept;
        bool warned;
    };
    const Case cases[] = {
        // A unicast host, a broadcast, no address at all: none can be joined, and stored they
        // would keep every later start off the cluster.
        {R"({"CastAddr": "10.0.0.7"})", "239.1.2.3", true},
        {R"({"CastAddr": "255.255.255.255"})", "239.1.2.3", true},
        {R"({"CastAddr": "240.0.0.1"})", "239.1.2.3", true},
        {R"({"CastAddr": "233.86.79.822"})", "239.1.2.3", true},
        {R"({"CastAddr": "stage-group"})", "239.1.2.3", true},
        {R"({"CastAddr": ""})", "239.1.2.3", true},
        {R"({"CastAddr": "224.0.0.0"})", "224.0.0.0", false},
        {R"({"CastAddr": "239.255.255.255"})", "239.255.255.255", false},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        controller.ReadSettings(Parse(c.section));
        EXPECT_EQ(address, c.kept) << c.section;
        std::string stored;
        ASSERT_TRUE(GetPreferenceString("VornetCastAddr", stored, false)) << c.section;
        EXPECT_EQ(stored, c.kept) << c.section;
        EXPECT_EQ(log.Contains("no multicast address"), c.warned) << c.section << " " << log.Text();
        address = "239.1.2.3";
        SetPreferenceString("VornetCastAddr", address);
    }
}

TEST(VornetController, TheSectionIsWrittenOffWhileNoVornetEntryIsOn)
{
    struct Case
    {
        bool enabled, noVornetEntry;
        const char* text;
    };
    for (const Case& c : {Case{true, false, R"({"Enabled":true})"}, Case{true, true, R"({"Enabled":false})"},
                          Case{false, false, R"({"Enabled":false})"}})
    {
        VornetController controller(c.enabled);
        std::string text;
        JsonWriter writer(text);
        controller.WriteSettings(writer, c.noVornetEntry);
        text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\n'; }), text.end());
        EXPECT_EQ(text, c.text);
    }
}

TEST(VornetController, TheFirstChosenFolderBecomesTheProjectsPath)
{
    vxtest::ScopedAppFolders folders;
    std::string path = "old";
    VornetController controller(false, {nullptr, nullptr, &path});
    controller.OnProjectsFolderChosen({});
    EXPECT_EQ(path, "old");
    controller.OnProjectsFolderChosen({"/srv/projects", "/srv/other"});
    EXPECT_EQ(path, "/srv/projects");
    std::string stored;
    ASSERT_TRUE(GetPreferenceString("VornetProjectsPath", stored, false));
    EXPECT_EQ(stored, "/srv/projects");
    // A folder is taken whole, however long its path: the Preferences field holds any length,
    // and a path cut short would name another folder.
    for (const std::string& chosen : {"/srv/projects/" + std::string(600, 'p'), "/" + std::string(518, 'p')})
    {
        controller.OnProjectsFolderChosen({chosen});
        EXPECT_EQ(path, chosen) << chosen.size();
        ASSERT_TRUE(GetPreferenceString("VornetProjectsPath", stored, false));
        EXPECT_EQ(stored, chosen) << chosen.size();
    }
}
