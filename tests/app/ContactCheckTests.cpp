// The web services' contact check in the running program: the start-up chain and the e-mail
// check asked of a small HTTP service on this machine, the confirmed contact stored in the
// user's preferences and carried by the crash report, while every frame goes on reading the
// preferences on the main thread as the windows that show them do.
#include "app/ProjectOpenRun.h"
#include "app/CrashReporter.h"
#include "app/Vorexa4App.h"
#include "core/util/Preferences.h"
#include "core/util/WebLinks.h"
#include "platform_app/AppWindow.h"
#include "remote_services/LoopbackHttpServer.h"
#include "remote_services/WebServices.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kLinksPath = "/wp-content/plugins/vorexa-cloud/services/vx4/vxc4-get-links.php";
constexpr const char* kVersionPath = "/wp-content/plugins/vorexa-cloud/services/vx4/vxc4-version-check.php";

// Asks for the e-mail check once the start-up chain is over, as the contact dialog's "Yes"
// does, and quits when the check is closed.
class ContactCheckApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        // The main thread's own readers of the preferences (the preferences window, the
        // feedback window, the project's lists) run in any frame, beside the services' jobs.
        std::string shown;
        GetPreferenceString("UserEmail", shown, false);
        WebServices* services = GetWebServices();
        if (!services) return;
        if (!requested)
        {
            if (services->ChainActive || services->VersionState < WebJob_ClosedFailed) return;
            Contact() = ContactDetails{"Ann", "Lee", "ann@show.example"};
            services->EmailState = WebJob_Requested;
            requested = true;
            return;
        }
        if (services->EmailState != WebJob_ClosedFinished && services->EmailState != WebJob_ClosedFailed) return;
        closedState = services->EmailState;
        matched = services->EmailMatched;
        GetPreferenceString("FirstName", first, false);
        GetPreferenceString("LastName", last, false);
        GetPreferenceString("UserEmail", email, false);
        report = CrashReportText();
        RequestQuit();
    }

    int updates = 0;
    bool requested = false, matched = false;
    int closedState = WebJob_Idle;
    std::string first, last, email, report;
};

}  // namespace

TEST(ContactCheck, AConfirmedAddressIsStoredAndReachesTheCrashReport)
{
    vxtest::ScopedAppFolders folders;
    vxtest::LoopbackHttpServer server;
    const std::string base = server.BaseUrl();
    server.Route(kLinksPath, {200, "{\"services\": {\"getintrowindow\": \"" + base + "/samples\", \"getshortcutsdata\": \"" +
                                       base + "/shortcuts\", \"emailcheck\": \"" + base + "/emailcheck\"}}"});
    server.Route("/samples", {200, "{\"sample_projects\": [], \"template-projects\": {}}"});
    server.Route("/shortcuts", {200, "{\"Viewport\": {\"Camera\": [{\"shortcut\": \"F\", \"desc\": \"Frame\"}]}}"});
    server.Route(kVersionPath, {200, "{}"});
    server.Route("/emailcheck", {200, "ok"});
    // The contact stored by an earlier check travels with the release check.
    ASSERT_TRUE(SetPreferenceString("WebServicesBaseUrl", base));
    ASSERT_TRUE(SetPreferenceString("FirstName", "Ada"));
    ASSERT_TRUE(SetPreferenceString("LastName", "Byron"));
    ASSERT_TRUE(SetPreferenceString("UserEmail", "ada@show.example"));
    // The web links and the contact are the process's: this run starts without another run's.
    ClearWebLinks();

    ContactCheckApp app;
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("ContactCheck"),
                                  3000), 0);
    ClearWebLinks();
    Contact() = ContactDetails{};

    ASSERT_TRUE(app.requested) << "the start-up chain did not end within " << app.updates << " frames";
    ASSERT_EQ(app.closedState, WebJob_ClosedFinished) << "the check did not end within " << app.updates << " frames";
    EXPECT_TRUE(app.matched);
    EXPECT_EQ(app.first, "Ann");
    EXPECT_EQ(app.last, "Lee");
    EXPECT_EQ(app.email, "ann@show.example");
    EXPECT_NE(app.report.find("User: Ann Lee\n"), std::string::npos) << app.report;
    EXPECT_NE(app.report.find("E-mail: ann@show.example\n"), std::string::npos) << app.report;

    const std::vector<std::string> checks = server.RequestsTo("/emailcheck");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_NE(checks[0].find("&email=ann%40show.example"), std::string::npos) << checks[0];
    const std::vector<std::string> versions = server.RequestsTo(kVersionPath);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_NE(versions[0].find("&FirstName=Ada&LastName=Byron&email=ada%40show.example"), std::string::npos) << versions[0];
}
