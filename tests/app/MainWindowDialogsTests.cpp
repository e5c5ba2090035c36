#include "MenuBarTestKit.h"

#include "assets/library/AssetManager.h"
#include "assets/playback/PlayerMessageBoxes.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "core/util/VersionInfo.h"
#include "core/util/WebLinks.h"
#include "panels/UiLock.h"
#include "remote_services/Feedback.h"
#include "remote_services/WebServices.h"
#include "support/PythonHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
// A loopback port nobody listens on.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class MainWindowDialogsRoleMachine : public MachineEntry
{
public:
    explicit MainWindowDialogsRoleMachine(int32_t role) : mRole(role) {}
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return {}; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mName; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    int32_t mRole;
    std::string mName = "local";
};

class MainWindowDialogsTest : public MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        SetProgramVersion("4.2.0-0-g0");
        ClearWebLinks();
        Contact() = ContactDetails{};
        pm->startupDialogState = 0;
    }
    void TearDown() override
    {
        SetRegistryWindowDrawer(kSendFeedbackWindow, nullptr);
        SetWebServices(nullptr);
        services.reset();
        ClearWebLinks();
        MachineEntryList().clear();
        SetProgramVersion(ProgramBuildText());
        MenuBarTest::TearDown();
    }
    // The web-service client on this base address, with its start-up downloads left out.
    void StartServices(const std::string& base)
    {
        SetPreferenceString("WebServicesBaseUrl", base);
        SetPreferenceString("UserEmail", "");
        services = std::make_unique<WebServices>();
        services->ChainActive = false;
        services->LinksState = WebJob_Idle;
        SetWebServices(services.get());
    }
    // A project file of this version, asked to open.
    fs::path RequestOpen(const std::string& version)
    {
        const fs::path path = folder / ("v" + version) / "show.vx";
        fs::create_directories(path.parent_path());
        WriteFile(path, "{\"Version\": \"" + version + "\"}");
        pm->RequestOpenProjectFile(path);
        return path;
    }
    template <typename Done>
    bool UpdateUntil(Done done)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (services) services->Update();
            Frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<WebServices> services;
};
}  // namespace

// Yes opens the file, No keeps the current project; the newer-version warning wins.
TEST_F(MainWindowDialogsTest, ProjectFileWarnings)
{
    struct Case
    {
        const char* version;
        const char* popup;
        int flag;
        bool yes;
    };
    for (const Case& c : {Case{"5.0.0-0-g0", "Open project warning", 1, false}, Case{"5.0.0-0-g0", "Open project warning", 1, true},
                          Case{"3.0.0-0-g0", "Open project warning", 3, true},
                          Case{"4.1.0-0-g0", "Project file created with an older version", 5, false},
                          Case{"4.1.0-0-g0", "Project file created with an older version", 5, true}})
    {
        SCOPED_TRACE(std::string(c.version) + (c.yes ? " yes" : " no"));
        ProjectManager::SetCurrentPath({});
        const fs::path path = RequestOpen(c.version);
        ASSERT_TRUE(pm->versionNoticePending);
        ASSERT_TRUE(pm->versionFlags[c.flag]);
        Frames(2);
        ASSERT_TRUE(PopupShown(c.popup));
        EXPECT_FALSE(pm->versionFlags[c.flag + 1]);  // showing
        ASSERT_TRUE(ClickButton(c.yes ? "Yes" : "No"));
        EXPECT_FALSE(PopupShown(c.popup));
        EXPECT_TRUE(pm->versionFlags[2] && pm->versionFlags[4] && pm->versionFlags[6]);
        RunUntilIdle();
        EXPECT_EQ(ProjectManager::CurrentPath(), c.yes ? path : fs::path());
        EXPECT_FALSE(pm->versionNoticePending);
        Frames(2);
        EXPECT_EQ(TopPopup(), nullptr);  // asked once
    }
}

// Another show asked for while a warning stands (a node program's open): the warning goes with
// the request it was about, the new file's own warning (or none) is shown, and Yes opens what it
// asked about.
TEST_F(MainWindowDialogsTest, AWarningGoesWithTheRequestAnotherOpenReplaced)
{
    struct Case
    {
        const char* version;
        const char* popup;  // the new file's own warning; null for none
    };
    for (const Case& c : {Case{"5.0.0-0-g0", "Open project warning"}, Case{"4.2.0-0-g0", nullptr}})
    {
        SCOPED_TRACE(c.version);
        ProjectManager::SetCurrentPath({});
        RequestOpen("4.1.0-0-g0");
        Frames(2);
        ASSERT_TRUE(PopupShown("Project file created with an older version"));
        const fs::path other = folder / ("other-" + std::string(c.version)) / "show.vx";
        fs::create_directories(other.parent_path());
        WriteFile(other, "{\"Version\": \"" + std::string(c.version) + "\"}");
        pm->SetPendingOpenPath(other);
        pm->ProcessOpenRequests();
        Frames(2);
        EXPECT_FALSE(PopupShown("Project file created with an older version"));
        if (c.popup)
        {
            ASSERT_TRUE(PopupShown(c.popup));
            ASSERT_TRUE(ClickButton("Yes"));
        }
        else
            EXPECT_EQ(TopPopup(), nullptr);
        RunUntilIdle();
        EXPECT_EQ(ProjectManager::CurrentPath(), other);
        EXPECT_FALSE(fs::exists(other.parent_path() / "show-v4.1.vx"));
        Frames(2);
        EXPECT_EQ(TopPopup(), nullptr);
    }
}

// A recent project opened while a template waits for its version question replaces the
// template: the question closes and does not come back once the project is open.
TEST_F(MainWindowDialogsTest, ARecentProjectOpenedWhileATemplateIsAskedAboutLetsTheTemplateGo)
{
    ProjectManager::SetCurrentPath({});
    const fs::path chosen = folder / "template.vx";
    WriteFile(chosen, "{\"Version\": \"4.1.0-0-g0\"}");
    pm->SetChosenTemplateLink(chosen.string());
    pm->ProcessOpenRequests();
    Frames(2);
    ASSERT_TRUE(PopupShown("Project file created with an older version"));
    const fs::path recent = folder / "recent" / "show.vx";
    fs::create_directories(recent.parent_path());
    WriteFile(recent, "{\"Version\": \"4.2.0-0-g0\"}");
    pm->OpenRecentProject(recent);
    RunUntilIdle();
    Frames(2);
    EXPECT_EQ(ProjectManager::CurrentPath(), recent);
    EXPECT_FALSE(pm->versionNoticePending);
    EXPECT_TRUE(pm->chosenTemplateLink.empty());
    EXPECT_EQ(TopPopup(), nullptr);
}

// Away from the Primary, or for a project from the transfer folder, no warning is shown: the
// project manager opens such files without asking.
TEST_F(MainWindowDialogsTest, WarningsOnlyOnThePrimaryOutsideTheTransferLaunch)
{
    {
        SCOPED_TRACE("transfer folder");
        host.transferFolderLaunch = true;
        pm->openedFromCommandLine = true;
        const fs::path path = RequestOpen("5.0.0-0-g0");
        Frames(3);
        EXPECT_FALSE(PopupShown("Open project warning"));
        RunUntilIdle();
        EXPECT_EQ(ProjectManager::CurrentPath(), path);
        host.transferFolderLaunch = false;
        pm->openedFromCommandLine = false;
    }
    {
        SCOPED_TRACE("editor");
        MainWindowDialogsRoleMachine editor(MachineRole_Editor);
        MachineEntryList() = {&editor};
        const fs::path path = RequestOpen("5.1.0-0-g0");
        Frames(3);
        EXPECT_FALSE(PopupShown("Open project warning"));
        RunUntilIdle();
        EXPECT_EQ(ProjectManager::CurrentPath(), path);
        MachineEntryList().clear();
    }
    // A warning that shows when the questions stop being allowed closes without an answer.
    RequestOpen("5.2.0-0-g0");
    Frames(2);
    EXPECT_TRUE(PopupShown("Open project warning"));
    host.transferFolderLaunch = true;
    Frames(2);
    EXPECT_FALSE(PopupShown("Open project warning"));
    EXPECT_TRUE(pm->versionNoticePending);
    EXPECT_TRUE(pm->versionFlags[2]);
}

// The question comes only with the web services on, an empty address and nothing else open;
// "No" ends it for good.
TEST_F(MainWindowDialogsTest, ContactQuestionNoStopsItForGood)
{
    AskForContactDetails() = true;
    Frames(3);
    EXPECT_FALSE(PopupShown("Can we get your contact details?"));  // no web services
    StartServices("http://127.0.0.1:" + std::to_string(ClosedPort()));
    Contact().email = "ann@show.example";
    Frames(3);
    EXPECT_FALSE(PopupShown("Can we get your contact details?"));
    Contact().email = "@";
    Frames(3);
    ASSERT_TRUE(PopupShown("Can we get your contact details?"));
    ASSERT_TRUE(ClickButton("No"));
    EXPECT_FALSE(PopupShown("Can we get your contact details?"));
    EXPECT_FALSE(AskForContactDetails());
    bool check = true;
    ReadBoolPreference("CheckContactDetailsOnStart", check);
    EXPECT_FALSE(check);
    Frames(3);
    EXPECT_FALSE(PopupShown("Can we get your contact details?"));
}

// A name longer than a fixed field keeps every letter and takes what is typed in the contact
// question: cut to the field, it took no letter, and an edit left the shortened name for the
// e-mail check to store.
TEST_F(MainWindowDialogsTest, ContactQuestionKeepsEveryLetterOfALongNameWhenEdited)
{
    StartServices("http://127.0.0.1:" + std::to_string(ClosedPort()));
    AskForContactDetails() = true;
    for (const char* field : {"First name", "Last name"})
    {
        SCOPED_TRACE(field);
        const std::string name(300, 'n');
        Contact() = ContactDetails{name, name, ""};
        Frames(3);
        ASSERT_TRUE(PopupShown("Can we get your contact details?"));
        const Found f = FindIn(TopPopup()->Rect(), field, 6.0f, 4.0f);
        ASSERT_TRUE(f.found);
        Click(f.at);
        ImGui::GetIO().AddInputCharacter('x');
        Frame();
        const std::string& edited = std::string(field) == "First name" ? Contact().firstName : Contact().lastName;
        EXPECT_EQ(edited.size(), 301u);
        EXPECT_EQ(std::count(edited.begin(), edited.end(), 'n'), 300);
        ImGui::ClearActiveID();
        Frames(2);
    }
    Contact() = ContactDetails{};
}

// "Yes" checks the address with the service: an unknown one keeps the dialog open with its
// message, a known one closes it and stores the details.
TEST_F(MainWindowDialogsTest, ContactQuestionChecksTheAddress)
{
    vxtest::PythonHttpServer server(folder / "www");
    ASSERT_TRUE(server.Running());
    StartServices(server.BaseUrl());
    RegisterWebLink("emailcheck", server.BaseUrl() + "/emailcheck");
    AskForContactDetails() = true;
    Frames(3);
    ASSERT_TRUE(PopupShown("Can we get your contact details?"));
    Contact() = ContactDetails{"Ann", "Lee", "ann@show.example"};
    ASSERT_TRUE(ClickButton("Yes"));
    ASSERT_TRUE(UpdateUntil([&] { return services->EmailState == WebJob_ClosedFinished; }));
    Frames(2);
    EXPECT_TRUE(PopupShown("Can we get your contact details?"));  // 404: not registered
    EXPECT_TRUE(AskForContactDetails());

    server.Serve("emailcheck", "found");
    ASSERT_TRUE(ClickButton("Yes"));
    ASSERT_TRUE(UpdateUntil([&] { return services->EmailState == WebJob_ClosedFinished; }));
    Frames(2);
    EXPECT_FALSE(PopupShown("Can we get your contact details?"));
    EXPECT_FALSE(AskForContactDetails());
    std::string stored;
    GetPreferenceString("UserEmail", stored, false);
    EXPECT_EQ(stored, "ann@show.example");
    EXPECT_NE(server.Log().find("GET /emailcheck?"), std::string::npos);
    EXPECT_NE(server.Log().find("email=ann%40show.example"), std::string::npos) << server.Log();
}

// The feedback window opened from HELP: only a 2xx answer counts as sent and clears the
// message; a 404 page or a refused connection leaves it for another try.
TEST_F(MainWindowDialogsTest, FeedbackWindowSendsThroughTheService)
{
    vxtest::PythonHttpServer server(folder / "www");
    ASSERT_TRUE(server.Running());
    server.Serve("feedback", "Thanks");
    StartServices(server.BaseUrl());
    SetRegistryWindowDrawer(kSendFeedbackWindow, [] { DrawFeedbackWindowBody(); });
    ASSERT_TRUE(Choose("HELP", "Send feedback"));
    Frames(2);
    ImGuiWindow* window = ImGui::FindWindowByName(RegistryEntry(kSendFeedbackWindow)->title.c_str());
    ASSERT_NE(window, nullptr);

    // The placeholder address is refused before anything is sent.
    ASSERT_EQ(services->UserName, WebServices::kPlaceholderName);
    const Found send = FindIn(window->Rect(), "Send feedback", 8.0f, 4.0f);
    ASSERT_TRUE(send.found);
    Click(send.at);
    Frame();
    EXPECT_TRUE(PopupShown("Invalid e-mail address###feedback"));
    Press(UiKey_Enter);
    EXPECT_FALSE(PopupShown("Invalid e-mail address###feedback"));

    // The message typed into its field.
    const Found message = FindIn(window->Rect(), "##message", 8.0f, 4.0f);
    ASSERT_TRUE(message.found);
    Click(message.at);
    ImGui::GetIO().AddInputCharactersUTF8("50% done & more");
    Frames(2);
    ImGui::GetIO().MousePos = ImVec2(1, 700);
    Frames(2);
    ASSERT_EQ(services->FeedbackMessage, "50% done & more");
    services->UserName = "ann";
    services->UserDomain = "show.example";

    struct Case
    {
        std::string link;
        bool sent;
        std::string status;  // the start of the status line
    };
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/feedback";
    for (const Case& c : {Case{server.BaseUrl() + "/gone", false, "Feedback not sent (HTTP 404)"},
                          Case{closed, false, ""}, Case{server.BaseUrl() + "/feedback", true, "Thanks"}})
    {
        SCOPED_TRACE(c.link);
        RegisterWebLink("feedback", c.link);
        // The status line above the buttons moves them.
        const Found button = FindIn(window->Rect(), "Send feedback", 8.0f, 4.0f);
        ASSERT_TRUE(button.found);
        Click(button.at);
        Frame();
        EXPECT_EQ(services->FeedbackMessage.empty(), c.sent);
        EXPECT_FALSE(services->FeedbackStatus.empty());
        EXPECT_EQ(services->FeedbackStatus.rfind(c.status, 0), 0u) << services->FeedbackStatus;
    }
    EXPECT_NE(server.Log().find("email=ann%40show.example&type=Comment&msg=50percent%20done%20%26%20more"),
              std::string::npos)
        << server.Log();

    // Cancel closes the window and clears the status.
    const Found cancel = FindIn(window->Rect(), "Cancel", 8.0f, 4.0f);
    ASSERT_TRUE(cancel.found);
    Click(cancel.at);
    EXPECT_FALSE(RegistryEntry(kSendFeedbackWindow)->window->open);
    EXPECT_TRUE(services->FeedbackStatus.empty());
}

namespace
{
// The main window's own order of its dialog steps: the menu bar's dialogs, then the project
// manager's busy message and dialogs over them.
class MainWindowDialogsOverBusyTest : public MainWindowDialogsTest
{
protected:
    void Frame() override
    {
        pm->ProcessOpenRequests();
        ImGui::NewFrame();
        DrawMainMenuBar(host);
        DrawMainMenuDialogs();
        pm->DrawDialogs();
        ImGui::Render();
    }
    // A project opened and settled, no busy message standing.
    void OpenAndSettle()
    {
        const fs::path path = RequestOpen("4.2.0-0-g0");
        RunUntilIdle();
        ASSERT_EQ(ProjectManager::CurrentPath(), path);
        pm->busyMessageFading = false;
        pm->busyCount = 0;
        Frames(2);
    }
    // The quit question answered by nobody: closed, and the quit no longer asked for.
    void ForgetTheQuit()
    {
        CloseMenus();
        pm->closeRequested = false;
        pm->askSaveChanges = false;
        pm->askSaveNamed = false;
    }
    void EndBusyMessage()
    {
        pm->PopBusyMessage();
        pm->busyMessageFading = false;
        Frames(2);
    }
};
}  // namespace

// A quit asked for while a busy message stands waits for the message's end and is then asked,
// whether the project is only named or has unsaved changes.
TEST_F(MainWindowDialogsOverBusyTest, AQuitAskedDuringABusyMessageIsAskedAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
    for (const bool edited : {false, true})
    {
        SCOPED_TRACE(edited ? "edited" : "named");
        const char* question = edited ? "Save changes?" : "Quit?";
        if (edited) pm->MarkModified();
        pm->PushBusyMessage("Saving ...");
        Frames(2);
        ASSERT_TRUE(PopupShown("Please wait ...###mainwait"));
        pm->RequestClose();
        Frames(3);
        EXPECT_TRUE(PopupShown("Please wait ...###mainwait")) << "the busy message stays up";
        EndBusyMessage();
        EXPECT_FALSE(PopupShown("Please wait ...###mainwait"));
        EXPECT_TRUE(PopupShown(question));
        EXPECT_FALSE(pm->exitRequested);
        ForgetTheQuit();
    }
}

// A project-file warning shows over the opening's busy message and its answer ends the opening.
TEST_F(MainWindowDialogsOverBusyTest, AProjectFileWarningShowsOverTheOpeningsBusyMessage)
{
    ProjectManager::SetCurrentPath({});
    RequestOpen("5.0.0-0-g0");
    ASSERT_TRUE(pm->versionNoticePending);
    Frames(3);
    ASSERT_TRUE(PopupShown("Open project warning"));
    ASSERT_TRUE(ClickButton("No"));
    RunUntilIdle();
    EXPECT_FALSE(pm->versionNoticePending);
    EXPECT_EQ(ProjectManager::CurrentPath(), fs::path());
}

// A busy message that starts while the quit question is already up shows, and the question is
// asked again once the message has gone, whether it was the plain quit or the save question.
TEST_F(MainWindowDialogsOverBusyTest, AQuitQuestionOpenWhenABusyMessageStartsIsAskedAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
    for (const bool edited : {false, true})
    {
        SCOPED_TRACE(edited ? "edited" : "named");
        const char* question = edited ? "Save changes?" : "Quit?";
        if (edited) pm->MarkModified();
        pm->RequestClose();
        Frames(2);
        ASSERT_TRUE(PopupShown(question));
        pm->PushBusyMessage("Saving ...");
        Frames(3);
        EXPECT_TRUE(PopupShown("Please wait ...###mainwait"));
        EndBusyMessage();
        EXPECT_FALSE(PopupShown("Please wait ...###mainwait"));
        EXPECT_TRUE(PopupShown(question)) << "the question comes back";
        EXPECT_FALSE(pm->exitRequested);
        ForgetTheQuit();
    }
}

// Every question up when a busy message starts comes back once the message has gone, not only
// the quit questions: About and the new-project question here.
TEST_F(MainWindowDialogsOverBusyTest, AnyQuestionOpenWhenABusyMessageStartsComesBackAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
    struct Case
    {
        const char* question;
        bool viaMenu;
    };
    for (const Case& c : {Case{"About", true}, Case{"New project?", false}})
    {
        SCOPED_TRACE(c.question);
        if (c.viaMenu)
            ASSERT_TRUE(Choose("HELP", c.question));
        else
            pm->newProjectRequested = true;
        Frames(2);
        ASSERT_TRUE(PopupShown(c.question));
        pm->PushBusyMessage("Saving ...");
        Frames(3);
        EXPECT_TRUE(PopupShown("Please wait ...###mainwait"));
        EXPECT_FALSE(PopupShown(c.question));
        EndBusyMessage();
        EXPECT_FALSE(PopupShown("Please wait ...###mainwait"));
        EXPECT_TRUE(PopupShown(c.question)) << "the question comes back";
        CloseMenus();
        ASSERT_FALSE(PopupShown(c.question));
    }
}

// While the UI is locked, "UI is locked" is the one dialog on screen: a question that comes
// meanwhile (a low disk after a save, a busy message, About asked for, a quit asked for by the
// desktop, the project manager's access problem) does not take its place, cannot be answered behind it and does not keep the
// password from being typed; it shows once the password is entered.
TEST_F(MainWindowDialogsOverBusyTest, QuestionsThatComeWhileTheUiIsLockedWaitForTheUnlock)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle());
    // The media player's message boxes are drawn with the asset manager's questions.
    AssetManager assets;
    SetAssetManager(&assets);
    struct ForgetAssets
    {
        ~ForgetAssets() { SetAssetManager(nullptr); }
    } forgetAssets;
    struct Case
    {
        const char* question;
        std::function<void(ProjectManager&)> raise;
        std::function<bool(const ProjectManager&)> pending;
    };
    const Case cases[] = {
        {"Insufficient disk space", [](ProjectManager& p) { p.diskSpaceWarning = true; },
         [](const ProjectManager& p) { return p.diskSpaceWarning; }},
        {"Please wait ...###mainwait", [](ProjectManager& p) { p.PushBusyMessage("Saving ..."); },
         [](const ProjectManager& p) { return p.IsBusy(); }},
        {"About", [](ProjectManager& p) { p.aboutRequested = true; }, [](const ProjectManager&) { return true; }},
        {"Quit?", [](ProjectManager& p) { p.RequestClose(); },
         [](const ProjectManager& p) { return !p.exitRequested; }},
        {"Access permission issue",
         [](ProjectManager& p) { p.ReportAccessIssue(2, "/shows/gala.vx", "Permission denied"); },
         [](const ProjectManager&) { return true; }},
        {"Error###playerMessageBox",
         [](ProjectManager&) { ShowPlayerMessageBox("Error", "Failed to compile shader."); },
         [](const ProjectManager&) { return !PendingPlayerMessageBoxes().empty(); }},
    };
    ImGuiIO& io = ImGui::GetIO();
    const auto type = [&](const char* text) {
        Frame();
        io.AddInputCharactersUTF8(text);
        Frame();
    };
    // The question comes while "Lock the UI" asks for the password, or once the UI is locked.
    for (const bool whileAsking : {true, false})
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.question) + (whileAsking ? ", while the lock is asked for" : ", while locked"));
        // Locked as the status bar's "Lock UI" and the dialog's Lock do it.
        RequestUiLock();
        Frames(2);
        ASSERT_TRUE(PopupShown("Lock the UI"));
        if (whileAsking)
        {
            c.raise(*pm);
            Frames(3);
            EXPECT_TRUE(PopupShown("Lock the UI"));
            EXPECT_FALSE(PopupShown(c.question)) << "the question stands in for the lock's dialog";
        }
        type("secret1");
        Press(UiKey_Enter);
        Press(UiKey_Enter);
        ASSERT_TRUE(IsUiLocked());

        if (!whileAsking) c.raise(*pm);
        Frames(3);
        EXPECT_TRUE(PopupShown("UI is locked"));
        EXPECT_FALSE(PopupShown(c.question)) << "the question stands in for the lock";
        // Enter and Escape answer the questions that take them; behind the lock they do not.
        Press(UiKey_Enter);
        Press(UiKey_Escape);
        EXPECT_TRUE(c.pending(*pm)) << "answered while the UI was locked";
        EXPECT_TRUE(IsUiLocked());

        type("secret1");
        FinishUiUnlockCheck();
        Frames(3);
        EXPECT_FALSE(IsUiLocked()) << "the password could not be typed";
        EXPECT_TRUE(PopupShown(c.question)) << "the question comes once the UI is unlocked";

        pm->diskSpaceWarning = false;
        pm->ClearAccessIssue();
        ClearPlayerMessageBoxes();
        if (pm->IsBusy()) EndBusyMessage();
        ForgetTheQuit();
        ResetUiLock();
        Frames(2);
        ASSERT_FALSE(PopupShown(c.question));
    }
}
