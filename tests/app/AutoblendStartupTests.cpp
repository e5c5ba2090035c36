// The autoblend in the real start-up: its settings on the global object under ids of their own,
// window 14 drawn by its controller, and the two ways a blend is asked for from outside (the
// cluster's blend command, a change of "Gamma" on the global object) reaching it.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "calibration/autoblend/BlendController.h"
#include "cluster/VornetController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "support/TestFolders.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace
{
class AutoblendProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        BlendController* blend = GetBlendController();
        if (!blend) return;
        controller = true;
        if (VXDummyObject* global = GlobalObject())
            for (VXCallbackPropertyBase* p : global->Properties) ++ids[p->PropertyId];
        const WindowRegistryEntry* entry = RegistryEntry(14);
        windowIsController = entry && entry->window == blend;
        blend->blendRequested = false;
        if (VornetController* cluster = GetVornetController(); cluster && cluster->receivedLinks.blendScene)
            cluster->receivedLinks.blendScene();
        byCluster = blend->blendRequested;
        blend->blendRequested = false;
        if (VXDummyObject* global = GlobalObject()) global->OnPropertyChanged(BlendProp_Gamma);
        byGamma = blend->blendRequested;
        blend->blendRequested = false;
    }
    int updates = 0;
    bool controller = false, windowIsController = false, byCluster = false, byGamma = false;
    std::map<uint32_t, int> ids;
};
}  // namespace

TEST(AutoblendStartup, TheSettingsWindowAndRequestsAreLiveInTheProgram)
{
    vxtest::ScopedAppFolders folders;
    AutoblendProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "VXRunShDataAutoblend_" + std::to_string(getpid()),
                                  3), 0);
    ASSERT_TRUE(app.controller);
    // Each setting is the global object's only property of its id: undo records and peers'
    // edits find it by that id.
    for (uint32_t id : {157u, 158u, 159u, 160u, 161u, 162u, 163u, 164u, 165u, 166u, 167u, 168u,
                        static_cast<uint32_t>(BlendProp_DepthCalc)})
        EXPECT_EQ(app.ids[id], 1) << id;
    EXPECT_TRUE(app.windowIsController);
    EXPECT_TRUE(app.byCluster) << "the cluster's blend command";
    EXPECT_TRUE(app.byGamma) << "a change of Gamma";
}
