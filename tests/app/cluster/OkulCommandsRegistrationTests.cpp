// The cluster's "Okul" command as the real start-up plugs it in: a Secondary shows on its own
// projector the calibration output its Primary asks for, and answers a request it cannot carry
// out; the Primary files a Secondary's report on its projector's client.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/object/MasterObjectList.h"
#include "stage/SceneRoot.h"
#include "stage/objects/ProjectorCalibrationOutput.h"
#include "stage/objects/VProjector.h"
#include "cluster/PeerDocumentKit.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
struct Outcome
{
    std::string message;
    bool handled = false;
    std::string report;
    int32_t mode = -1;
    // The projector clients of this machine's calibration session; -1 without a session.
    int groups = -1;
};

class OkulCommandsProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        VornetController* controller = GetVornetController();
        auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
        VOkulCamera* camera = CreateObject<VOkulCamera>(AllocateObjectId(), glm::vec3(0.0f));
        SceneRoot* root = GetSceneRoot();
        if (!controller || !projector || !camera || !root || !root->AddActor(projector) || !root->AddActor(camera)) return;
        ready = true;
        MachineList& list = GetMachineList();
        const int32_t role = list.Local().info.role;
        const std::string group = list.Local().GroupName();
        VorexaDeviceNode& primary = vxtest::BecomeSecondaryOfStageA();

        const auto request = [](uint32_t id, int stage, int args) {
            return "Okul|" + BuildOkulRequest(id, stage, args) + "|";
        };
        const uint32_t p = projector->VXId();
        for (const std::string& message : {request(p, 2, -1), request(p, 2, -1), request(camera->VXId(), 2, -1),
                                           request(987654, 3, -1), std::string("Okul|{\"Object\": 1|"), request(p, 3, -1)})
        {
            Outcome o;
            o.message = message;
            controller->pendingReport.clear();
            o.handled = controller->HandlePrimaryCommand(message, primary);
            o.report = controller->pendingReport;
            o.mode = projector->CalibrationMode();
            o.groups = OkulSession() ? static_cast<int>(OkulSession()->groups.size()) : -1;
            onSecondary.push_back(o);
        }
        controller->pendingReport.clear();
        list.ClearPeers();

        // This machine as the Primary, running a calibration with a client for the projector.
        list.SetLocalRole(MachineRole_Primary);
        VorexaDeviceNode& secondary = list.Append();
        secondary.info.role = MachineRole_Secondary;
        secondary.info.DataAddr = "10.0.0.2";
        OkulSession() = std::make_shared<OkulCalibrateActor>(1, false);
        VOkulProjectorClient* client = OkulSession()->AddProjectorOnly(projector);
        controller->HandleMachineCommand(request(projector->VXId(), 6, -1), secondary);
        readyOnPrimary = client && client->IsReady();
        OkulSession().reset();
        list.ClearPeers();
        list.SetLocalRole(role);
        list.Local().SetGroupName(group);
    }
    int updates = 0;
    bool ready = false;
    bool readyOnPrimary = false;
    std::vector<Outcome> onSecondary;
};
}  // namespace

TEST(OkulCommandsRegistration, TheOkulCommandDrivesASecondarysProjectorAndReachesThePrimarysClient)
{
    vxtest::ScopedAppFolders folders;
    OkulCommandsProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataOkulCommands_" + std::to_string(getpid()), 4), 0);
    ASSERT_TRUE(app.ready);
    struct Want
    {
        bool handled;
        int32_t mode;
        int groups;
    };
    // The start makes one session with one client for the projector, however often it comes,
    // and the projector shows its calibration output; a camera, an unknown object and a cut
    // request are refused, said to the Primary, and change nothing; the stop ends the session.
    const Want wants[] = {{true, 6, 1}, {true, 6, 1}, {false, 6, 1}, {false, 6, 1}, {false, 6, 1}, {true, 0, -1}};
    ASSERT_EQ(app.onSecondary.size(), std::size(wants));
    for (size_t i = 0; i < std::size(wants); ++i)
    {
        const Outcome& o = app.onSecondary[i];
        EXPECT_EQ(o.handled, wants[i].handled) << o.message;
        EXPECT_EQ(o.mode, wants[i].mode) << o.message;
        EXPECT_EQ(o.groups, wants[i].groups) << o.message;
        EXPECT_EQ(o.report.find("Couldn't execute last action.") != std::string::npos, !wants[i].handled)
            << o.message << ": " << o.report;
    }
    EXPECT_TRUE(app.readyOnPrimary) << "the Secondary's report of its projector reaches the client";
}
