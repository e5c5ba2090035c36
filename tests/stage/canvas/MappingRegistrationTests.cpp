// What the mapping subsystem declares at start-up.
#include "stage/canvas/MappingRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/canvas/CanvasController.h"
#include "mapping/warping/AdvancedWarpNode.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace
{
TEST(MappingRegistration, TheCanvasControllerAndItsFrameStepAreBoundAndWarpPointsHaveUndoHandlers)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    {
        Registrar registrar;
        registrar.Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        EXPECT_TRUE(registrar.IsBuilt(Subsystem_Mapping));
        EXPECT_TRUE(registrar.Binding(UpdateRow::CanvasesAndTransforms).awaiting.empty());
        // Without its controller (before its row of the creation order) the step does nothing.
        EXPECT_TRUE(registrar.Run(UpdateRow::CanvasesAndTransforms));
        // The controller comes at its row of the creation order, with its listeners.
        EXPECT_EQ(GetCanvasController(), nullptr);
        EXPECT_TRUE(registrar.Run(ControllerRow::CanvasController));
        EXPECT_NE(GetCanvasController(), nullptr);
        EXPECT_TRUE(HasRemovalListener(RemovalStep::CanvasController));

        // Undoing a point's creation removes it.
        AdvancedWarpNode* node = CreateObjectWithNewId<AdvancedWarpNode>();
        const std::string data = R"({"VXType": 43, "VXId": )" + std::to_string(node->VXId()) + "}";
        rapidjson::Document doc;
        doc.Parse(data.c_str());
        EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, doc, true));
        EXPECT_EQ(FindObjectById(1), nullptr);
    }
    // With the registrar gone the controller, its listener and the kinds' handlers are gone.
    EXPECT_EQ(GetCanvasController(), nullptr);
    EXPECT_FALSE(HasRemovalListener(RemovalStep::CanvasController));
    {
        rapidjson::Document folder;
        folder.Parse(R"({"VXType": 47, "VXId": 7, "Name": "F"})");
        EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, folder, false));
    }
    rapidjson::Document doc;
    doc.Parse(R"({"VXType": 43, "VXId": 5, "Node": [0, 0]})");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, doc, false));
    ReleaseAllObjects();
}
}  // namespace

namespace
{
// The mapping registers after the stage, yet its frame step runs first in the row it shares
// with the stage's transform step.
TEST(MappingRegistration, TheCanvasMapsStepRunsBeforeTheStagesStepInTheirRow)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    Registrar registrar;
    std::vector<std::string> order;
    registrar.Register(Subsystem_Stage, [&order](Registrar& r) {
        r.Update(UpdateRow::CanvasesAndTransforms, [&order] {
            const CanvasController* c = GetCanvasController();
            order.push_back(c && !c->deleteRequested ? "stage after canvas maps" : "stage first");
        });
    });
    registrar.Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
    ASSERT_TRUE(registrar.Run(ControllerRow::CanvasController));
    GetCanvasController()->deleteRequested = true;
    EXPECT_TRUE(registrar.Run(UpdateRow::CanvasesAndTransforms));
    EXPECT_EQ(order, std::vector<std::string>{"stage after canvas maps"});
}
}  // namespace
