// The order of the real program's shut-down around the project's objects: every object of a
// loaded show is gone before the start-up tables are freed. Nodes point at their type's
// record and read it on their way out (a playing video node names its type in the purge line
// it logs), so a node still alive when the tables went read freed memory at exit.
#include "app/Vorexa4App.h"

#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "e2e/ProjectText.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/nodes/VNode.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class ShutdownOrderProbe : public Vorexa4App
{
public:
    void setup() override
    {
        Vorexa4App::setup();
        // A second body on the tables' row runs right after the catalogue has freed them.
        if (const Registrar* registrar = Registrations())
        {
            const_cast<Registrar*>(registrar)->Shutdown(ShutdownRow::StartupTables, [this] {
                tablesFreed = true;
                recordsLeft = NodeTypeRecords().size();
                objectsLeft = MasterObjectCount();
            });
        }
    }

    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (!pm || pm->IsLoading()) return;
        int nodes = 0;
        for (VXObject* object : AllObjects())
            if (dynamic_cast<VNode*>(object)) ++nodes;
        nodesDuringRun = std::max(nodesDuringRun, nodes);
    }

    int nodesDuringRun = 0;
    bool tablesFreed = false;
    size_t recordsLeft = 0;
    size_t objectsLeft = 0;
};
}  // namespace

TEST(ShutdownOrder, TheShowsObjectsAreGoneBeforeTheStartupTablesAreFreed)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Show.vx";
    {
        std::ofstream out(project);
        out << vxtest::CanvasOnOutputShow(64, 36, vxtest::TickNode(), "");
    }
    ShutdownOrderProbe app;
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataShutdownOrderTest_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "120", "-project", project.string()};
    vxapp::ReadAppLayerOptions(settings);
    EXPECT_EQ(app.run(settings), 0);

    // The show's nodes lived during the run, and the row really freed the node type records.
    EXPECT_GT(app.nodesDuringRun, 0);
    ASSERT_TRUE(app.tablesFreed);
    EXPECT_EQ(app.recordsLeft, 0u);
    // No object, node or other, was left to outlive them.
    EXPECT_EQ(app.objectsLeft, 0u);
}
