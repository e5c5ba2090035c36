#include "ProjectTestKit.h"
#include "core/util/LogCapture.h"

#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{
struct RoleMachine : MachineEntry
{
    int32_t role = MachineRole_Primary;
    std::string machine = "host", addr = "127.0.0.1";
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return machine; }
    std::string GroupName() const override { return "Group1"; }
    std::string Name() const override { return machine; }
    const std::string& DataAddr() const override { return addr; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
};

class OpenRequestsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        SetProgramVersion("4.2.1-0-gabc");
    }
    void TearDown() override
    {
        SetProgramVersion(ProgramBuildText());
        MachineEntryList().clear();
        ProjectTest::TearDown();
    }
    fs::path Project(const std::string& name, const std::string& version)
    {
        fs::path path = folder / name;
        WriteFile(path, "{\"Version\": \"" + version + "\", \"ProjectSettings\": {\"VSyncMode\": 2}}");
        return path;
    }
};
}

TEST_F(OpenRequestsTest, OwnVersionOpensAtOnceWithoutBackup)
{
    fs::path path = Project("show.vx", "4.2.0-0-g1");
    pm->SetPendingOpenPath(path);
    pm->ProcessOpenRequests();
    EXPECT_TRUE(pm->pendingOpenPath.empty());
    EXPECT_FALSE(pm->versionNoticePending);
    RunUntilIdle();
    EXPECT_EQ(CurrentProjectPath(), path);
    EXPECT_EQ(settings->vsyncMode.current, 2);
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find("show-"), std::string::npos) << entry.path();
}

TEST_F(OpenRequestsTest, OlderMinorWaitsOnThePrimaryUntilApproved)
{
    fs::path path = Project("show.vx", "4.1.3-0-g1");
    pm->SetPendingOpenPath(path);
    for (int i = 0; i < 5; ++i)
    {
        pm->Update();
        pm->ProcessOpenRequests();
    }
    EXPECT_EQ(pm->pendingOpenPath, path);
    EXPECT_TRUE(pm->versionNoticePending);
    EXPECT_TRUE(pm->versionFlags[5]);
    EXPECT_TRUE(CurrentProjectPath().empty());
    EXPECT_FALSE(fs::exists(folder / "show-v4.1.vx"));
    pm->AnswerVersionNotice(true);
    RunUntilIdle();
    EXPECT_TRUE(fs::exists(folder / "show-v4.1.vx"));
    EXPECT_EQ(CurrentProjectPath(), path);
    EXPECT_FALSE(pm->versionFlags[5]);
    EXPECT_FALSE(pm->versionFlags[7]);
}

TEST_F(OpenRequestsTest, DecliningDropsTheRequest)
{
    fs::path path = Project("show.vx", "3.9.0-0-g1");
    pm->SetPendingOpenPath(path);
    pm->ProcessOpenRequests();
    EXPECT_TRUE(pm->versionFlags[3]);
    EXPECT_FALSE(pm->AnswerVersionNotice(false));
    RunUntilIdle();
    EXPECT_TRUE(pm->pendingOpenPath.empty());
    EXPECT_TRUE(CurrentProjectPath().empty());
    EXPECT_FALSE(fs::exists(folder / "show-backup.vx"));
}

TEST_F(OpenRequestsTest, SecondaryBacksUpAndOpensWithoutAsking)
{
    RoleMachine local;
    local.role = MachineRole_Secondary;
    MachineEntryList().push_back(&local);
    fs::path path = Project("show.vx", "3.9.0-0-g1");
    pm->SetPendingOpenPath(path);
    pm->ProcessOpenRequests();  // the check raises the question ...
    EXPECT_TRUE(pm->versionNoticePending);
    pm->ProcessOpenRequests();  // ... which a Secondary does not wait for
    EXPECT_FALSE(pm->versionNoticePending);
    RunUntilIdle();
    EXPECT_EQ(ReadFile(folder / "show-backup.vx"), ReadFile(path));
    EXPECT_EQ(CurrentProjectPath(), path);
}

// A request for another show while the version question of the first still waits (a node
// program's open, a QA step, the open dialog) replaces that request: the new file is checked
// on its own, and neither the question's answer nor its backup name carry over to it.
TEST_F(OpenRequestsTest, AnotherFileAskedForWhileAQuestionWaitsIsCheckedOnItsOwn)
{
    for (const int32_t role : {MachineRole_Primary, MachineRole_Secondary})
    {
        SCOPED_TRACE(role == MachineRole_Primary ? "Primary" : "Secondary");
        RoleMachine local;
        local.role = role;
        MachineEntryList().clear();
        MachineEntryList().push_back(&local);
        SetCurrentProjectPath(fs::path());
        const fs::path older = Project("old.vx", "4.1.3-0-g1");
        const fs::path newer = Project("new.vx", "4.3.0-0-g1");
        pm->SetPendingOpenPath(older);
        pm->ProcessOpenRequests();
        ASSERT_TRUE(pm->versionNoticePending);
        ASSERT_TRUE(pm->versionFlags[5]);

        pm->SetPendingOpenPath(newer);
        pm->ProcessOpenRequests();
        if (role == MachineRole_Primary)
        {
            // The question now asked is the newer file's own.
            EXPECT_TRUE(pm->versionNoticePending);
            EXPECT_TRUE(pm->versionFlags[1]);
            EXPECT_FALSE(pm->versionFlags[5]);
            EXPECT_TRUE(pm->AnswerVersionNotice(true));
        }
        RunUntilIdle();
        EXPECT_EQ(CurrentProjectPath(), newer);
        EXPECT_FALSE(fs::exists(folder / "new-v4.1.vx"));
        EXPECT_FALSE(fs::exists(folder / "old-v4.1.vx"));
        // The same file asked for again keeps its question and the answer given to it.
        pm->SetPendingOpenPath(older);
        pm->ProcessOpenRequests();
        ASSERT_TRUE(pm->versionFlags[5]);
        if (role == MachineRole_Primary)
        {
            EXPECT_TRUE(pm->AnswerVersionNotice(true));
        }
        pm->SetPendingOpenPath(older);
        RunUntilIdle();
        EXPECT_EQ(CurrentProjectPath(), older);
        EXPECT_TRUE(fs::exists(folder / "old-v4.1.vx"));
        fs::remove(folder / "old-v4.1.vx");
    }
}

TEST_F(OpenRequestsTest, AnExistingBackupIsKeptAndTheProjectStillOpens)
{
    vxtest::LogCapture log;
    fs::path path = Project("show.vx", "4.1.0-0-g1");
    WriteFile(folder / "show-v4.1.vx", "an older backup");
    pm->SetPendingOpenPath(path);
    pm->ProcessOpenRequests();
    pm->AnswerVersionNotice(true);
    RunUntilIdle();
    EXPECT_EQ(ReadFile(folder / "show-v4.1.vx"), "an older backup");
    EXPECT_EQ(log.Text().find("Backup project created"), std::string::npos);
    EXPECT_EQ(CurrentProjectPath(), path);
}

TEST_F(OpenRequestsTest, UnreadableFilesAreDropped)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool create;
    } cases[] = {
        {"missing.vx", "", false},
        {"empty.vx", "", true},
        {"binary.vx", std::string("\x00\x01\xfe\xff", 4), true},
        {"cut.vx", "{\"Version\": \"4.2.0-0-g1\", \"Devices\": {", true},
    };
    for (const Case& c : cases)
    {
        if (c.create) WriteFile(folder / c.name, c.text);
        pm->SetPendingOpenPath(folder / c.name);
        pm->ProcessOpenRequests();
        EXPECT_TRUE(pm->pendingOpenPath.empty()) << c.name;
        EXPECT_FALSE(pm->versionNoticePending) << c.name;
        EXPECT_EQ(pm->exitImportState, 0) << c.name;
    }
}

TEST_F(OpenRequestsTest, CommandLineOpensSkipTheQuestion)
{
    pm->openedFromCommandLine = true;
    fs::path path = Project("show.vx", "4.1.0-0-g1");
    pm->startupProjectPath = path;
    RunUntilIdle();
    EXPECT_EQ(CurrentProjectPath(), path);
    EXPECT_FALSE(fs::exists(folder / "show-v4.1.vx"));
}

// Only the project the start-up opens skips the version check: an older project opened later
// in such a session goes on without a question, as the session's opens do, but gets its backup
// copy before the upgrade.
TEST_F(OpenRequestsTest, AnOlderProjectOpenedAfterACommandLineStartIsBackedUp)
{
    pm->openedFromCommandLine = true;
    const fs::path show = Project("show.vx", "4.2.0-0-g1");
    pm->startupProjectPath = show;
    RunUntilIdle();
    ASSERT_EQ(CurrentProjectPath(), show);
    const struct
    {
        const char* name;
        const char* version;
        const char* backup;
    } cases[] = {{"minor.vx", "4.1.3-0-g1", "minor-v4.1.vx"}, {"major.vx", "3.9.0-0-g1", "major-backup.vx"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path older = Project(c.name, c.version);
        pm->SetPendingOpenPath(older);
        pm->ProcessOpenRequests();
        EXPECT_FALSE(pm->versionNoticePending);
        RunUntilIdle();
        EXPECT_EQ(ReadFile(folder / c.backup), ReadFile(older));
        EXPECT_EQ(CurrentProjectPath(), older);
    }
}

TEST_F(OpenRequestsTest, ChosenTemplateOpensAsASample)
{
    fs::path path = Project("template.vx", "4.2.0-0-g1");
    pm->chosenTemplateLink = path.string();
    RunUntilIdle();
    EXPECT_TRUE(pm->chosenTemplateLink.empty());
    EXPECT_EQ(settings->vsyncMode.current, 2);
    // A template that cannot be read, or is no JSON, is let go with its one error line: it is
    // not tried again in every frame, and its file turning up later opens nothing by itself.
    for (const char* name : {"gone.vx", "broken.vx"})
    {
        SCOPED_TRACE(name);
        const fs::path chosen = folder / name;
        if (std::string(name) == "broken.vx") WriteFile(chosen, "{\"Version\": ");
        vxtest::LogCapture log;
        pm->chosenTemplateLink = chosen.string();
        for (int i = 0; i < 5; ++i) pm->ProcessOpenRequests();
        EXPECT_TRUE(pm->chosenTemplateLink.empty());
        const std::string text = log.Text();
        int lines = 0;
        for (size_t at = text.find("Unable to open"); at != std::string::npos; at = text.find("Unable to open", at + 1)) ++lines;
        EXPECT_EQ(lines, 1) << text;
        EXPECT_EQ(pm->exitImportState, 0);
        WriteFile(chosen, "{\"Version\": \"4.2.0-0-g1\", \"ProjectSettings\": {\"VSyncMode\": 1}}");
        RunUntilIdle();
        EXPECT_EQ(settings->vsyncMode.current, 2);
    }
}

// In a session opened from the command line the templates' version question is not asked;
// a chosen template that is no JSON still leaves the open show as it is, as a broken sample
// file does, instead of clearing it for a load that cannot start.
TEST_F(OpenRequestsTest, ABrokenTemplateLeavesTheOpenShowInASessionOpenedFromTheCommandLine)
{
    pm->openedFromCommandLine = true;
    const fs::path show = Project("show.vx", "4.2.0-0-g1");
    pm->SetPendingOpenPath(show);
    RunUntilIdle();
    ASSERT_EQ(CurrentProjectPath(), show);
    ASSERT_EQ(settings->vsyncMode.current, 2);
    vxtest::LogCapture log;
    for (const char* text : {"{\"Version\": ", "not a project", ""})
    {
        SCOPED_TRACE(text);
        const fs::path chosen = folder / "broken.vx";
        WriteFile(chosen, text);
        log.Reset();
        pm->chosenTemplateLink = chosen.string();
        RunUntilIdle();
        EXPECT_TRUE(pm->chosenTemplateLink.empty());
        EXPECT_EQ(CurrentProjectPath(), show);
        EXPECT_EQ(settings->vsyncMode.current, 2);
        EXPECT_TRUE(log.Contains("Unable to open")) << log.Text();
    }
}

TEST_F(OpenRequestsTest, AnotherExtensionClearsTheLegacyCleanUp)
{
    fs::path path = Project("show.json", "4.2.0-0-g1");
    pm->legacyCleanupPending = true;
    pm->SetPendingOpenPath(path);
    pm->ProcessOpenRequests();
    EXPECT_FALSE(pm->legacyCleanupPending);
}

// A project asked for while a load runs (the Primary's open request, a node program's, QA's)
// opens once that load is over: the end of a load that leaves its project untitled (a template
// held as text) or that failed does not turn the request into a new, empty project.
TEST_F(OpenRequestsTest, AnOpenAskedForDuringALoadOpensThatProjectOnceTheLoadEnds)
{
    // A section whose reader fails makes the load of its file fail.
    pm->RegisterSectionReader("XR", [](const JsonValue&) { throw std::runtime_error("broken section"); });
    const fs::path show = Project("show.vx", "4.2.0-0-g1");
    const fs::path broken = folder / "broken.vx";
    WriteFile(broken, R"({"Version": "4.2.0-0-g1", "XR": {}})");
    const fs::path chosen = folder / "template.vx";
    WriteFile(chosen, R"({"Version": "4.2.0-0-g1"})");
    const struct
    {
        const char* what;
        std::function<void()> startLoad;
    } cases[] = {
        {"template text", [&] { pm->SetChosenTemplateLink(chosen.string()); }},
        {"failed load", [&] { pm->SetPendingOpenPath(broken); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.startLoad();
        int frames = 0;
        for (; !pm->IsLoading() && frames < 100; ++frames)
        {
            pm->Update();
            pm->ProcessOpenRequests();
        }
        ASSERT_TRUE(pm->IsLoading());
        // Two frames into the load the request comes in.
        for (int k = 0; k < 2; ++k)
        {
            pm->Update();
            pm->ProcessOpenRequests();
        }
        ASSERT_TRUE(pm->IsLoading());
        pm->SetPendingOpenPath(show);
        pm->ProcessOpenRequests();
        RunUntilIdle();
        EXPECT_EQ(CurrentProjectPath(), show);
        EXPECT_EQ(pm->projectName, "show.vx");
        EXPECT_NE(pm->startupDialogState, 1) << "no welcome window of a new project";
        EXPECT_EQ(settings->vsyncMode.current, 2);
        settings->vsyncMode.SetSilently(0);
    }
}

// The Primary's open request marks the load as the cluster's. A file that passes the version
// check but cannot be loaded (one of the previous major version's layout) starts no load: the
// mark must not stay for the next, unrelated load, which would report to the Primary that its
// project was opened.
TEST_F(OpenRequestsTest, AClusterOpenThatNeverLoadsLeavesNoMarkForTheNextLoad)
{
    RoleMachine local;
    local.role = MachineRole_Secondary;
    MachineEntryList().push_back(&local);
    int marked = 0, reported = 0;
    pm->hooks.beginClusterOpen = [&] { ++marked; };
    pm->hooks.setClusterAfterLoad = [&] { ++reported; };
    const fs::path old = folder / "old.vx";
    WriteFile(old, "{\"Version\": \"3.9.0-0-g1\", \"Vorexa_Environment_Settings\": {}}");
    pm->RequestClusterOpen(old);
    RunUntilIdle();
    RunUntilIdle();
    EXPECT_FALSE(pm->IsLoading());
    EXPECT_TRUE(CurrentProjectPath().empty());
    EXPECT_EQ(marked, 0);
    EXPECT_FALSE(pm->notifyVornetAfterLoad);

    // The user's own open afterwards is no cluster load.
    const fs::path own = Project("own.vx", "4.2.1-0-gabc");
    pm->RequestOpenProjectFile(own);
    RunUntilIdle();
    EXPECT_EQ(CurrentProjectPath(), own);
    EXPECT_EQ(reported, 0);
}
