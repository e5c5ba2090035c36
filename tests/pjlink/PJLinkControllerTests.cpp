// The controller: the network search on the loopback (the python projector answers it from
// 127.0.0.2), the projector list, the project member written back byte for byte, and the
// twin lookup of the Send PJLink command node.
#include "core/util/JsonWriter.h"
#include "pjlink/PJLinkController.h"
#include "pjlink/PythonProjector.h"
#include "support/FreeLoopbackPort.h"
#include "support/StandInMachineEntry.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using pjlinktest::PythonProjector;
using pjlinktest::SendDatagram;

namespace
{
constexpr int64_t kSecond = 1'000'000'000;

JsonWriter::Style OneLine()
{
    JsonWriter::Style style;
    return style;
}

std::string Written(const PJLinkController& c)
{
    std::string text;
    JsonWriter w(text, OneLine());
    c.WriteJson(w);
    return text;
}

class PJLinkControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.clock = [this] { return now; };
        controller.scannerAddress = "127.0.0.1";
    }
    // A machine entry a test listed goes with it, also when the test stops at a failed
    // assertion: the next test would find a stand-in that no longer exists.
    void TearDown() override { MachineEntryList().clear(); }
    bool WaitFor(const std::function<bool()>& done, bool frames = false)
    {
        return vxtest::StepUntil(done, [&] {
            if (frames) controller.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }, std::chrono::seconds(60));
    }
    std::size_t Listed() const { return controller.Projectors().size(); }

    int64_t now = 100 * kSecond;
    CapturedLog log;
    vxtest::TempFolder folder;
    PJLinkController controller;
};
}  // namespace

TEST_F(PJLinkControllerTest, TheBroadcastAddressOfTheLoopbackCoversItsWholeNetwork)
{
    EXPECT_EQ(BroadcastAddressOf("127.0.0.1"), "127.255.255.255");
    EXPECT_EQ(BroadcastAddressOf("203.0.113.9"), "");  // no interface of this machine has it
    EXPECT_EQ(BroadcastAddressOf("not an address"), "");
}

TEST_F(PJLinkControllerTest, ASearchAnswerAddsOneProjectorAndASecondOnlyRelinksIt)
{
    PythonProjector projector(folder.Path(), "127.0.0.2", {"--search", "--name", "Stage left"});
    ASSERT_TRUE(projector.Ready());
    controller.port = projector.Port();
    controller.SendSearch();  // to the loopback's broadcast address
    ASSERT_TRUE(controller.Scanning());
    controller.SendSearch();  // a second search meanwhile sends nothing
    ASSERT_TRUE(WaitFor([&] { return Listed() == 1; })) << log.Text();
    auto p = controller.Projectors().front();
    {
        std::lock_guard<std::mutex> hold(p->lock);
        EXPECT_EQ(p->ipAddress, "127.0.0.2");
        EXPECT_EQ(p->mac, "00:11:22:33:44:55");
        EXPECT_TRUE(p->name.empty());  // "No data" until its name answer arrives
    }
    // The link greets on its own thread; the greeting is taken (the initial data queued
    // behind it) before the clock jumps, or the jump would also time the greeting out.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return !p->pending.empty() && !p->pending.front().sent;
    })) << log.Text();
    // While the search runs no command leaves.
    controller.Update();
    EXPECT_EQ(projector.Commands(), (std::vector<std::string>{"SRCH"}));

    now += 10 * kSecond;  // the search ends
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->name == "Stage left" && p->pending.empty();
    }, true));
    EXPECT_FALSE(controller.Scanning());

    controller.SendSearch();
    ASSERT_TRUE(WaitFor([&] { return projector.Count("SRCH") == 2; }));
    now += 10 * kSecond;
    controller.Update();
    EXPECT_EQ(Listed(), 1u);
    EXPECT_EQ(projector.Count("SRCH"), 2u);
}

TEST_F(PJLinkControllerTest, AnEmptyDatagramDoesNotEndTheSearch)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";  // nobody answers there
    controller.SendSearch();
    ASSERT_TRUE(controller.Scanning());
    SendDatagram("127.0.0.4", controller.port, "");
    SendDatagram("127.0.0.4", controller.port, "garbage without end");
    SendDatagram("127.0.0.4", controller.port, controller.searchText);  // our own search seen again
    SendDatagram("127.0.0.4", controller.port, "%2ACKN=aa:bb:cc:dd:ee:ff\r");
    ASSERT_TRUE(WaitFor([&] { return Listed() == 1; }));
    EXPECT_EQ(controller.Projectors().front()->ipAddress, "127.0.0.4");
    // An answer from an address that is not listed is dropped.
    SendDatagram("127.0.0.5", controller.port, "%1POWR=1\r");
    SendDatagram("127.0.0.4", controller.port, "%1NAME=Found\r");
    ASSERT_TRUE(WaitFor([&] {
        auto p = controller.Projectors().front();
        std::lock_guard<std::mutex> hold(p->lock);
        return p->name == "Found";
    }));
    EXPECT_EQ(Listed(), 1u);
}

TEST_F(PJLinkControllerTest, TheProjectMemberIsWrittenBackByteForByte)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";
    const std::string key = controller.Settings().scrambleKey;
    // A password whose first characters equal the key's scrambles to zero characters.
    const std::string password = key.substr(0, 2) + "pw";
    std::string scrambledJson;
    AppendJsonString(scrambledJson, ScramblePassword(password, key));
    const std::string text =
        "{\"projectors\": [{\"ipAddress\": \"127.0.0.2\",\"mac\": \"00:11:22:33:44:55\",\"name\": \"Left wall\","
        "\"manufacturer\": \"Loopback Optics\",\"model\": \"LX-100\",\"resolution\": [1920, 1200],"
        "\"inputs\": [\"11\", \"31\"],\"classNumber\": 2,\"password\": " + scrambledJson + ",\"locked\": false,\"twin\": 57}, "
        "{\"ipAddress\": \"127.0.0.3\",\"mac\": \"\",\"name\": \"\",\"manufacturer\": \"\",\"model\": \"\","
        "\"resolution\": [0, 0],\"inputs\": [],\"classNumber\": 1,\"password\": \"\",\"locked\": true,\"twin\": 0}]}";
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    ASSERT_FALSE(doc.HasParseError());
    controller.ReadJson(doc);
    ASSERT_EQ(Listed(), 2u);
    EXPECT_TRUE(controller.Scanning());  // a search starts at once
    EXPECT_EQ(controller.Projectors().front()->password, password);
    EXPECT_EQ(controller.Projectors().front()->responseText, "No connection");
    EXPECT_EQ(Written(controller), text);
    EXPECT_TRUE(controller.HasTwin(57));
    EXPECT_FALSE(controller.HasTwin(0));
    EXPECT_FALSE(controller.HasTwin(58));

    controller.ClearProjectors();
    EXPECT_FALSE(controller.HasProjectors());
}

TEST_F(PJLinkControllerTest, MissingMembersReadAsEmptyAndASiteCanKeepPasswordsOut)
{
    PJLinkSiteSettings site;
    site.storePasswords = false;
    PJLinkController c(site);
    c.port = vxtest::FreeLoopbackPort();
    c.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.2", "password": "x"}, 5, "y"]})");
    c.ReadJson(doc);
    ASSERT_EQ(c.Projectors().size(), 1u);
    auto p = c.Projectors().front();
    EXPECT_EQ(p->resolution[0], 0);
    EXPECT_EQ(p->resolution[1], 0);
    EXPECT_EQ(p->classNumber, 1);
    EXPECT_FALSE(p->locked);
    EXPECT_EQ(Written(c).find("\"password\": \"\""), Written(c).find("\"password\""));

    rapidjson::Document other;
    other.Parse(R"({"projectors": 3})");
    PJLinkController empty;
    empty.ReadJson(other);
    EXPECT_FALSE(empty.HasProjectors());
    EXPECT_FALSE(empty.Scanning());
}

TEST_F(PJLinkControllerTest, TheNodeSendsItsCommandToTheTwinnedProjector)
{
    PythonProjector projector(folder.Path(), "127.0.0.1");
    ASSERT_TRUE(projector.Ready());
    controller.clock = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    controller.port = projector.Port();
    auto p = std::make_shared<PJLinkProjector>();
    p->ipAddress = "127.0.0.1";
    p->twin = 41;
    p->responseText = "old";
    controller.AddProjector(p);
    controller.SendCommandToTwin(40, 0);  // nobody's twin: nothing
    EXPECT_EQ(p->pending.size(), 0u);
    controller.SendCommandToTwin(41, 1);  // PowerOff
    ASSERT_TRUE(WaitFor([&] { return projector.Count("%1POWR 0") == 1; }, true));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->responseText == "Success";
    }, true));
}

// A project file is anyone's text: an input list that holds more than input codes (a carriage
// return and a second command behind a code) would have "Switch input to" send that command
// too. Only PJLink input codes are taken (a kind 1 to 6, then 1 to 9 or A to Z).
TEST_F(PJLinkControllerTest, AProjectsInputListHoldsOnlyInputCodes)
{
    PythonProjector projector(folder.Path(), "127.0.0.1");
    ASSERT_TRUE(projector.Ready());
    controller.port = projector.Port();
    controller.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse("{\"projectors\": [{\"ipAddress\": \"127.0.0.1\", \"classNumber\": 1, \"twin\": 41, \"inputs\": "
              "[\"31\\r%1POWR 0\", \"3Z\", \"7\", \"\", \"11 \", \"1\", \"a1\", \"70\", \"10\", \"12\", 5]}]}");
    ASSERT_FALSE(doc.HasParseError());
    controller.ReadJson(doc);
    ASSERT_EQ(Listed(), 1u);
    const auto p = controller.Projectors().front();
    EXPECT_EQ(p->inputs, (std::vector<std::string>{"3Z", "12"}));

    now += 11 * kSecond;  // the search that reading started is over
    controller.Update();
    controller.SendCommandToTwin(41, kPJLinkFirstInputSwitch);  // "Switch input to" the first input
    controller.SendCommandToTwin(41, 14);                        // then ask for the power state
    ASSERT_TRUE(WaitFor([&] { return projector.Count("%1POWR ?") == 1; }, true));
    EXPECT_EQ(projector.Count("%1INPT 3Z"), 1u);
    EXPECT_EQ(projector.Count("%1POWR 0"), 0u) << "an input code carried a power-off";
}

// A projector whose class is none of PJLink's (a class answer of "0") has no input commands:
// an input switch asked for is refused and said, since "%0INPT" is no PJLink command; once the
// projector has answered its class again, the switch leaves as that class's command.
TEST_F(PJLinkControllerTest, AnInputSwitchLeavesOnlyForClassOneOrTwo)
{
    PythonProjector projector(folder.Path(), "127.0.0.1", {"--pjclass", "2"});
    ASSERT_TRUE(projector.Ready());
    controller.port = projector.Port();
    controller.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.1", "twin": 41, "inputs": ["31", "11"]}]})");
    ASSERT_FALSE(doc.HasParseError());
    controller.ReadJson(doc);
    ASSERT_EQ(Listed(), 1u);
    const auto p = controller.Projectors().front();
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->classNumber = 0;  // as a class answer of "0" leaves it
    }

    now += 11 * kSecond;  // the search that reading started is over
    controller.Update();
    controller.SendCommandToTwin(41, kPJLinkFirstInputSwitch);  // "Switch input to" the first input
    controller.SendCommandToTwin(41, 14);                        // then ask for the power state
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return projector.Count("%2IRES ?") == 1 && p->pending.empty();
    }, true)) << log.Text();
    EXPECT_EQ(projector.Count("%0INPT 31"), 0u) << "no class 0 command on the wire";
    EXPECT_EQ(projector.Count("%1POWR ?"), 1u);
    EXPECT_NE(log.Text().find("Invalid command"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("no PJLink class"), std::string::npos) << log.Text();

    // The class answer came with the projector's data: the switch now leaves as class 2.
    {
        std::lock_guard<std::mutex> hold(p->lock);
        ASSERT_EQ(p->classNumber, 2);
    }
    controller.SendCommandToTwin(41, kPJLinkFirstInputSwitch + 1);
    ASSERT_TRUE(WaitFor([&] { return projector.Count("%2INPT 11") == 1; }, true)) << log.Text();
}

// Every PJLink projector speaks class 1: a project entry without "classNumber", or with a
// value that is no PJLink class, is asked as class 1 until its class answer says more. Read as
// class 0 it had no input commands, so its first greeting asked for no input list and logged
// "Invalid command" for a projector that had done nothing wrong.
TEST_F(PJLinkControllerTest, AProjectEntryWithoutAPJLinkClassIsAskedAsClassOne)
{
    PythonProjector projector(folder.Path(), "127.0.0.1", {"--pjclass", "2"});
    ASSERT_TRUE(projector.Ready());
    controller.port = projector.Port();
    controller.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.1", "twin": 41},
                                 {"ipAddress": "127.0.0.9", "classNumber": 0},
                                 {"ipAddress": "127.0.0.9", "classNumber": 7},
                                 {"ipAddress": "127.0.0.9", "classNumber": "2"},
                                 {"ipAddress": "127.0.0.9", "classNumber": 2}]})");
    ASSERT_FALSE(doc.HasParseError());
    controller.ReadJson(doc);
    ASSERT_EQ(Listed(), 5u);
    std::vector<int32_t> classes;
    for (const auto& listed : controller.Projectors()) classes.push_back(listed->classNumber);
    EXPECT_EQ(classes, (std::vector<int32_t>{1, 1, 1, 1, 2}));
    for (const auto& listed : controller.Projectors())
        if (listed->ipAddress != "127.0.0.1") controller.RemoveProjector(listed.get());
    const auto p = controller.Projectors().front();

    now += 11 * kSecond;  // the search that reading started is over
    controller.Update();
    controller.SendCommandToTwin(41, 14);  // ask for the power state: the link greets first
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return projector.Count("%2IRES ?") == 1 && p->pending.empty();
    }, true)) << log.Text();
    EXPECT_EQ(projector.Count("%1POWR ?"), 1u);
    EXPECT_EQ(projector.Count("%1INST ?"), 1u) << "the first greeting asked for no input list";
    EXPECT_EQ(log.Text().find("Invalid command"), std::string::npos) << log.Text();
    std::lock_guard<std::mutex> hold(p->lock);
    EXPECT_EQ(p->classNumber, 2);  // its class answer
    EXPECT_EQ(p->inputs, (std::vector<std::string>{"11", "31", "32"}));
}

// A password typed in the window is UTF-8 text, and so is the project file it is saved in: one
// with characters beyond ASCII ("Prüfung") is kept as UTF-8 that a strict JSON reader takes,
// and it reads back as typed. A project saved before, whose scrambled password holds bytes that
// are no UTF-8, still reads its password.
TEST_F(PJLinkControllerTest, APasswordBeyondAsciiIsSavedAsUtf8AndReadsBack)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";
    const std::string key = controller.Settings().scrambleKey;
    const std::vector<std::string> passwords = {"Prüfung", "ÄÖÜ-äöü-ß", "€uro", "日本語のパス", "🎥 proj", "plain"};
    for (const std::string& password : passwords)
    {
        SCOPED_TRACE(password);
        controller.ClearProjectors();
        auto p = std::make_shared<PJLinkProjector>();
        p->ipAddress = "127.0.0.2";
        p->password = password;
        controller.AddProjector(p);
        const std::string text = Written(controller);
        rapidjson::Document strict;
        strict.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
        ASSERT_FALSE(strict.HasParseError()) << "the saved member is no UTF-8 JSON: " << text;

        controller.ClearProjectors();
        controller.ReadJson(strict);
        ASSERT_EQ(Listed(), 1u);
        EXPECT_EQ(controller.Projectors().front()->password, password);
        EXPECT_EQ(Written(controller), text);
    }

    // As saved before: every byte scrambled, the bytes beyond ASCII too.
    for (const std::string& password : passwords)
    {
        SCOPED_TRACE(password);
        std::string before = password;
        for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>(before[i] ^ key[i % key.size()]);
        std::string stored;
        AppendJsonString(stored, before);
        const std::string text = "{\"projectors\": [{\"ipAddress\": \"127.0.0.2\", \"password\": " + stored + "}]}";
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        ASSERT_FALSE(doc.HasParseError());
        controller.ClearProjectors();
        controller.ReadJson(doc);
        ASSERT_EQ(Listed(), 1u);
        EXPECT_EQ(controller.Projectors().front()->password, password);
    }
}

TEST_F(PJLinkControllerTest, AMachineThatIsNotPrimaryDropsItsProjectorsAndReadsNone)
{
    StandInMachineEntry local;
    MachineEntryList().push_back(&local);
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.2"}]})");
    controller.ReadJson(doc);
    ASSERT_TRUE(controller.HasProjectors());
    controller.Update();
    EXPECT_TRUE(controller.HasProjectors());  // still the Primary

    local.SetRole(1);  // Secondary
    controller.Update();
    EXPECT_FALSE(controller.HasProjectors());
    controller.ReadJson(doc);  // a project opened on a Secondary lists no projectors
    EXPECT_FALSE(controller.HasProjectors());
}

// A Primary that stops being one while its search runs ends the search with it: the machine
// that follows hears no answer and links to no projector, and starts no search of its own.
TEST_F(PJLinkControllerTest, AMachineThatStopsBeingPrimaryMidSearchEndsTheSearch)
{
    StandInMachineEntry local;
    MachineEntryList().push_back(&local);
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";  // nobody answers there
    controller.SendSearch();
    ASSERT_TRUE(controller.Scanning());

    local.SetRole(1);  // Secondary
    controller.Update();
    EXPECT_FALSE(controller.Scanning());
    controller.SendSearch();
    EXPECT_FALSE(controller.Scanning());
    EXPECT_FALSE(controller.HasProjectors());
    MachineEntryList().clear();
}

// A machine that is not the Primary talks to no projector, yet its save keeps the project's
// projectors: an Editor's save, and a Backup's after it took over, must not drop them.
TEST_F(PJLinkControllerTest, AMachineThatIsNotPrimarySavesTheProjectorsItRead)
{
    StandInMachineEntry local;
    MachineEntryList().push_back(&local);
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";
    const std::string text =
        "{\"projectors\": [{\"ipAddress\": \"127.0.0.2\",\"mac\": \"00:11:22:33:44:55\",\"name\": \"Left wall\","
        "\"manufacturer\": \"Loopback Optics\",\"model\": \"LX-100\",\"resolution\": [1920, 1200],"
        "\"inputs\": [\"11\"],\"classNumber\": 2,\"password\": \"\",\"locked\": false,\"twin\": 57}]}";
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    ASSERT_FALSE(doc.HasParseError());

    for (int32_t role : {3, 2})  // an Editor, a Backup
    {
        SCOPED_TRACE(role);
        controller.ClearProjectors();
        local.SetRole(role);
        controller.ReadJson(doc);
        controller.Update();
        EXPECT_FALSE(controller.HasProjectors());
        EXPECT_FALSE(controller.Scanning());
        EXPECT_TRUE(controller.HasSection());
        EXPECT_EQ(Written(controller), text);
    }

    // The Backup takes over: as the Primary it now holds the projectors it kept.
    local.SetRole(0);
    controller.Update();
    ASSERT_EQ(Listed(), 1u);
    EXPECT_TRUE(controller.HasTwin(57));
    EXPECT_EQ(Written(controller), text);

    // A Primary that becomes a Secondary lets its projectors go and still saves them.
    local.SetRole(1);
    controller.Update();
    EXPECT_FALSE(controller.HasProjectors());
    EXPECT_TRUE(controller.HasSection());
    EXPECT_EQ(Written(controller), text);

    // A new project leaves nothing of the last one to save.
    controller.ClearProjectors();
    EXPECT_FALSE(controller.HasSection());
}

// A site that keeps passwords out of its project files still keeps the ones typed in this
// session: a Primary that is Secondary for a while and then the Primary again links to its
// projectors with them, and no save in between writes them.
TEST_F(PJLinkControllerTest, PasswordsKeptOutOfTheProjectSurviveARoleChangeInMemory)
{
    StandInMachineEntry local;
    MachineEntryList().push_back(&local);
    PJLinkSiteSettings site;
    site.storePasswords = false;
    PJLinkController c(site);
    c.clock = [this] { return now; };
    c.scannerAddress = "127.0.0.1";
    c.port = vxtest::FreeLoopbackPort();
    c.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.2"}, {"ipAddress": "127.0.0.3"}]})");
    c.ReadJson(doc);
    ASSERT_EQ(c.Projectors().size(), 2u);
    {
        auto second = c.Projectors()[1];
        std::lock_guard<std::mutex> hold(second->lock);
        second->password = "typed-here";
    }
    const std::string saved = Written(c);
    EXPECT_EQ(saved.find("typed-here"), std::string::npos);

    local.SetRole(1);  // Secondary
    c.Update();
    ASSERT_FALSE(c.HasProjectors());
    EXPECT_EQ(Written(c), saved);  // the save off the Primary holds no password either

    local.SetRole(0);  // the Primary again
    c.Update();
    ASSERT_EQ(c.Projectors().size(), 2u);
    EXPECT_EQ(c.Projectors()[0]->password, "");
    EXPECT_EQ(c.Projectors()[1]->password, "typed-here");
    EXPECT_EQ(Written(c), saved);

    // A new project keeps nothing of the last one's passwords.
    c.ClearProjectors();
    local.SetRole(1);
    c.ReadJson(doc);
    local.SetRole(0);
    c.Update();
    ASSERT_EQ(c.Projectors().size(), 2u);
    EXPECT_EQ(c.Projectors()[1]->password, "");
}

TEST(PJLinkSiteSettings, TheSiteFileNamesTheScrambleKeyAndWhetherPasswordsAreStored)
{
    vxtest::ScopedAppFolders folders;
    // No file: the built-in key, passwords stored.
    PJLinkSiteSettings defaults = ReadPJLinkSiteSettings();
    EXPECT_EQ(defaults.scrambleKey, kDefaultPJLinkScrambleKey);
    EXPECT_TRUE(defaults.storePasswords);

    struct Case
    {
        const char* text;
        const char* key;
        bool store;
    } cases[] = {
        {R"({"scrambleKey": "Site1234", "storePasswords": false})", "Site1234", false},
        {R"({"scrambleKey": "short"})", kDefaultPJLinkScrambleKey, true},  // not 8 characters: default kept
        {R"({"storePasswords": 3})", kDefaultPJLinkScrambleKey, true},
        {"not json", kDefaultPJLinkScrambleKey, true},
    };
    std::filesystem::create_directories(folders.DataDir());
    for (const Case& c : cases)
    {
        vxtest::WriteFile(folders.DataDir() / "pjlink.json", c.text);
        const PJLinkSiteSettings read = ReadPJLinkSiteSettings();
        EXPECT_EQ(read.scrambleKey, c.key) << c.text;
        EXPECT_EQ(read.storePasswords, c.store) << c.text;
    }

    // A site key scrambles what the project keeps.
    PJLinkSiteSettings site;
    site.scrambleKey = "Site1234";
    PJLinkController c(site);
    c.port = vxtest::FreeLoopbackPort();
    c.searchAddress = "127.0.0.9";
    auto p = std::make_shared<PJLinkProjector>();
    p->password = "pw";
    c.AddProjector(p);
    std::string scrambled;
    AppendJsonString(scrambled, ScramblePassword("pw", "Site1234"));
    EXPECT_NE(Written(c).find("\"password\": " + scrambled), std::string::npos) << Written(c);
}

// Status notices arrive as datagrams while a search listens: each shows what it tells, none is
// taken for the answer that a command still awaits, and none is logged as a wrong answer.
TEST_F(PJLinkControllerTest, StatusNoticesShowTheirStateAndAnswerNoCommand)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";  // nobody answers there
    auto p = std::make_shared<PJLinkProjector>();
    p->ipAddress = "127.0.0.4";
    PJLinkPendingCommand awaited;
    awaited.text = "%1POWR ?\r";
    awaited.sent = true;
    awaited.sentTime = now;
    p->pending.push_back(awaited);
    controller.AddProjector(p);
    controller.SendSearch();
    ASSERT_TRUE(controller.Scanning());
    auto shows = [&](const char* text) {
        return WaitFor([&] {
            std::lock_guard<std::mutex> hold(p->lock);
            return p->responseText == text;
        });
    };
    struct Notice
    {
        const char* line;
        const char* shown;
    };
    for (const Notice& n : {Notice{"%2POWR=1\r", "Power status: On"}, Notice{"%2ERST=001000\r", "Temperature warning"},
                            Notice{"%2INPT=31\r", "Input: DIGITAL 1"}, Notice{"%2AVMT=31\r", "Video & audio mute on"},
                            Notice{"%2POWR=0\r", "Power status: Standby"}})
    {
        SendDatagram("127.0.0.4", controller.port, n.line);
        ASSERT_TRUE(shows(n.shown)) << n.line << log.Text();
    }
    {
        std::lock_guard<std::mutex> hold(p->lock);
        ASSERT_EQ(p->pending.size(), 1u);
        EXPECT_EQ(p->pending.front().text, "%1POWR ?\r");
        EXPECT_EQ(p->activity, 5);
    }
    EXPECT_FALSE(log.Has("PJLink", "Invalid link response")) << log.Text();
    // From an address that is not listed, a notice is dropped; it adds no projector.
    SendDatagram("127.0.0.5", controller.port, "%2LKUP=aa:bb:cc:dd:ee:01\r");
    SendDatagram("127.0.0.5", controller.port, "%2POWR=1\r");
    SendDatagram("127.0.0.4", controller.port, "%2ERST=000000\r");
    ASSERT_TRUE(shows("Normal status"));
    EXPECT_EQ(Listed(), 1u);
}

// A projector that comes up on the network says so ("%2LKUP"): its old connection is gone with
// its restart, so it is linked anew, greeted anew, and asked for its data again.
TEST_F(PJLinkControllerTest, ALinkUpNoticeLinksTheProjectorAnew)
{
    PythonProjector projector(folder.Path(), "127.0.0.2", {"--name", "Rear"});
    ASSERT_TRUE(projector.Ready());
    controller.port = projector.Port();
    auto p = std::make_shared<PJLinkProjector>();
    p->ipAddress = "127.0.0.2";
    controller.AddProjector(p);
    controller.Link(*p);
    ASSERT_TRUE(WaitFor([&] { return projector.Count("%1CLSS ?") == 1 && projector.Count("%1INST ?") == 1; }, true));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->pending.empty();
    }, true));

    controller.searchAddress = "127.0.0.9";
    controller.SendSearch();
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->activity = 0;  // as the table leaves it once counted down
    }
    SendDatagram("127.0.0.2", controller.port, "%2LKUP=00:11:22:33:44:55\r");
    // The new link's greeting (its answers before showed "Success").
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->activity == 5 && p->responseText == "Password not required";
    })) << log.Text();
    now += 10 * kSecond;  // the search ends; the new link's greeting asks for the data again
    ASSERT_TRUE(WaitFor([&] { return projector.Count("%1CLSS ?") == 2 && projector.Count("%1INST ?") == 2; }, true))
        << log.Text();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->pending.empty();
    }, true));
    std::lock_guard<std::mutex> hold(p->lock);
    EXPECT_EQ(p->name, "Rear");
    EXPECT_NE(p->responseText, "Unknown command");
    EXPECT_FALSE(log.Has("PJLink", "Could not reach projector")) << log.Text();
}

// A project reset (its step clears the projectors) ends the search of the project before it: a
// search answer still on its way adds nothing to the next project, whose own search goes out.
TEST_F(PJLinkControllerTest, SearchAnswersFromBeforeAResetAreNotAddedToTheNextProject)
{
    PythonProjector projector(folder.Path(), "127.0.0.2", {"--search"});
    ASSERT_TRUE(projector.Ready());
    controller.port = projector.Port();
    controller.searchAddress = "127.0.0.9";  // the first project's search reaches nobody
    controller.SendSearch();
    ASSERT_TRUE(controller.Scanning());

    controller.ClearProjectors();  // the project is reset
    EXPECT_FALSE(controller.Scanning());
    // A late answer to the old search.
    SendDatagram("127.0.0.4", controller.port, "%2ACKN=aa:bb:cc:dd:ee:ff\r");

    // The next project lists the projector at 127.0.0.2 and searches the loopback for it.
    controller.searchAddress.clear();
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.2"}]})");
    controller.ReadJson(doc);
    ASSERT_TRUE(WaitFor([&] { return projector.Count("SRCH") == 1; })) << log.Text();
    auto p = controller.Projectors().front();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->responseText == "Password not required";
    })) << log.Text();
    ASSERT_EQ(Listed(), 1u);
    EXPECT_EQ(controller.Projectors().front()->ipAddress, "127.0.0.2");
    EXPECT_FALSE(log.Has("PJLink", "Projector discovered 127.0.0.4")) << log.Text();
}

// The search's socket stays open while projectors are listed: their status notices are heard
// after the search too, while a search answer that comes after its search adds nothing. With
// the list empty the socket closes.
TEST_F(PJLinkControllerTest, NoticesAreHeardAfterTheSearchWhileProjectorsAreListed)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.4"}]})");
    controller.ReadJson(doc);  // the project's search starts
    ASSERT_TRUE(controller.Scanning());
    now += 10 * kSecond;
    controller.Update();
    EXPECT_FALSE(controller.Scanning());

    auto p = controller.Projectors().front();
    SendDatagram("127.0.0.6", controller.port, "%2ACKN=aa:bb:cc:dd:ee:06\r");  // too late for its search
    SendDatagram("127.0.0.4", controller.port, "%2POWR=1\r");
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->responseText == "Power status: On";
    }, true)) << log.Text();
    SendDatagram("127.0.0.4", controller.port, "%2ERST=200000\r");
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->responseText == "Fan error";
    }, true)) << log.Text();
    EXPECT_EQ(Listed(), 1u);
    EXPECT_FALSE(log.Has("PJLink", "Projector discovered 127.0.0.6")) << log.Text();

    // No projector left: the socket closes, and the port is free for anyone.
    controller.RemoveProjector(p.get());
    controller.Update();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(controller.port));
    ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ::close(fd);
}

// After its search the socket hears the listed projectors' status notices, and nothing else:
// anyone on the network can send it a datagram, from any address it likes. An answer line (a
// projector answers its commands on its TCP link, never by datagram) neither answers the
// command awaited nor shows, and bytes that are no PJLink at all are dropped without a line in
// the log for each.
TEST_F(PJLinkControllerTest, AfterTheSearchOnlyStatusNoticesAreTakenFromDatagrams)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.4"}]})");
    controller.ReadJson(doc);
    now += 10 * kSecond;
    controller.Update();
    ASSERT_FALSE(controller.Scanning());
    auto p = controller.Projectors().front();
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->pending.clear();
        PJLinkPendingCommand awaited;
        awaited.text = "%1POWR ?\r";
        awaited.sent = true;
        awaited.sentTime = now;
        p->pending.push_back(awaited);
        p->responseText = "No connection";
    }
    for (const char* line : {"%1POWR=0\r", "%1NAME=Somebody else\r", "PJLINK ERRA\r", "%2ACKN=aa:bb:cc:dd:ee:04\r"})
        SendDatagram("127.0.0.4", controller.port, line);
    for (int i = 0; i < 50; ++i) SendDatagram("127.0.0.7", controller.port, "GET / HTTP/1.1\r\n\r\n");
    SendDatagram("127.0.0.4", controller.port, "%2ERST=000000\r");  // a notice, after them all
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(p->lock);
        return p->responseText == "Normal status";
    })) << log.Text();
    std::lock_guard<std::mutex> hold(p->lock);
    ASSERT_EQ(p->pending.size(), 1u);
    EXPECT_EQ(p->pending.front().text, "%1POWR ?\r");
    EXPECT_TRUE(p->name.empty()) << p->name;
    EXPECT_FALSE(log.Has("PJLink", "Invalid scan response")) << log.Text();
    EXPECT_FALSE(log.Has("PJLink", "Invalid link response")) << log.Text();
}

// Anyone on the network can answer a search, from as many addresses as they like: the list
// takes discovered projectors up to its limit, says once that it stopped, and every answer
// after that adds nothing and opens no link.
TEST_F(PJLinkControllerTest, ASearchListsNoMoreProjectorsThanItsLimit)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";  // nobody answers there
    controller.discoveryLimit = 8;
    controller.SendSearch();
    ASSERT_TRUE(controller.Scanning());
    for (int i = 1; i <= 20; ++i)
        SendDatagram("127.0.1." + std::to_string(i), controller.port, "%2ACKN=aa:bb:cc:dd:ee:ff\r");
    // Taken in the order sent: once the first projector has its name, the rest were read.
    SendDatagram("127.0.1.1", controller.port, "%1NAME=Last\r");
    ASSERT_TRUE(WaitFor([&] {
        const auto listed = controller.Projectors();
        if (listed.empty()) return false;
        std::lock_guard<std::mutex> hold(listed.front()->lock);
        return listed.front()->name == "Last";
    })) << log.Text();
    EXPECT_EQ(Listed(), 8u);
    EXPECT_TRUE(log.Has("PJLink", "Projector discovered 127.0.1.8")) << log.Text();
    EXPECT_FALSE(log.Has("PJLink", "Projector discovered 127.0.1.9")) << log.Text();
    const std::string text = log.Text();
    const std::string limit = "more projectors than the 8";
    const size_t first = text.find(limit);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(limit, first + 1), std::string::npos) << "said once: " << text;
    for (const auto& p : controller.Projectors())
    {
        std::lock_guard<std::mutex> hold(p->lock);
        EXPECT_NE(p->client, nullptr) << p->ipAddress;
    }
}

// A search that cannot listen or cannot send says why and still takes its ten seconds: a
// second search meanwhile adds nothing, and once the time is over a new one tries again.
TEST_F(PJLinkControllerTest, ASearchThatCannotListenOrSendSaysWhyAndEndsOnTime)
{
    struct Case
    {
        const char* scannerAddress;  // where the answers would come back
        const char* searchAddress;   // empty: the broadcast address of the scanner's interface
        int port;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        // No interface of this machine has the address: nothing to listen on, no broadcast.
        {"203.0.113.9", "", 0, {"Failed to start PJLink scanner: ", "Failed to get broadcast address"}},
        // A port no datagram can carry: neither socket opens.
        {"127.0.0.1", "127.0.0.9", 70000, {"Failed to start PJLink scanner: ", "Failed to initalize PJLink scanner: "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.scannerAddress) + " port " + std::to_string(c.port));
        PJLinkController searching;
        searching.clock = [this] { return now; };
        searching.scannerAddress = c.scannerAddress;
        searching.searchAddress = c.searchAddress;
        searching.port = c.port ? c.port : vxtest::FreeLoopbackPort();
        const auto count = [this](const char* line) {
            const std::string text = log.Text();
            std::size_t n = 0;
            for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
            return n;
        };
        const std::size_t before[2] = {count(c.lines[0]), count(c.lines[1])};
        searching.SendSearch();
        EXPECT_TRUE(searching.Scanning());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(count(c.lines[i]), before[i] + 1) << c.lines[i] << "\n" << log.Text();
        EXPECT_FALSE(log.Has("PJLink", "Network search command sent")) << log.Text();

        now += 5 * kSecond;
        searching.SendSearch();  // the failed search is still running
        searching.Update();
        EXPECT_TRUE(searching.Scanning());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(count(c.lines[i]), before[i] + 1) << c.lines[i];

        now += 5 * kSecond;
        searching.Update();
        EXPECT_FALSE(searching.Scanning()) << "the search ends after its ten seconds";
        searching.SendSearch();
        EXPECT_TRUE(searching.Scanning());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(count(c.lines[i]), before[i] + 2) << c.lines[i];
        EXPECT_FALSE(searching.HasProjectors());
    }
}

// Two rows of a project may name one address (the same projector listed twice): a status
// notice from there tells about that projector, so every row at the address shows it.
TEST_F(PJLinkControllerTest, ANoticeReachesEveryRowListedAtItsAddress)
{
    controller.port = vxtest::FreeLoopbackPort();
    controller.searchAddress = "127.0.0.9";
    rapidjson::Document doc;
    doc.Parse(R"({"projectors": [{"ipAddress": "127.0.0.4", "name": "A"}, {"ipAddress": "127.0.0.4", "name": "B"}]})");
    controller.ReadJson(doc);
    ASSERT_TRUE(controller.Scanning());
    ASSERT_EQ(Listed(), 2u);
    SendDatagram("127.0.0.4", controller.port, "%2POWR=1\r");
    for (const auto& p : controller.Projectors())
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> hold(p->lock);
            return p->responseText == "Power status: On";
        })) << p->name << ": " << p->responseText;
}
