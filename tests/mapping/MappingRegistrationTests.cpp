// What the mapping subsystem declares at start-up.
#include "mapping/MappingRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "mapping/warping/AdvancedWarpNode.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace
{
TEST(MappingRegistration, TheCanvasMapsRowsAwaitTheCanvasMapsAndWarpPointsHaveUndoHandlers)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    {
        Registrar registrar;
        registrar.Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        EXPECT_TRUE(registrar.IsBuilt(Subsystem_Mapping));
        EXPECT_EQ(registrar.Binding(ControllerRow::CanvasController).awaiting, "canvas maps");
        EXPECT_EQ(registrar.Binding(UpdateRow::CanvasesAndTransforms).awaiting, "canvas maps");
        EXPECT_FALSE(registrar.Run(UpdateRow::CanvasesAndTransforms));

        // Undoing a point's creation removes it.
        AdvancedWarpNode* node = CreateObjectWithNewId<AdvancedWarpNode>();
        const std::string data = R"({"VXType": 43, "VXId": )" + std::to_string(node->VXId()) + "}";
        rapidjson::Document doc;
        doc.Parse(data.c_str());
        EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, doc, true));
        EXPECT_EQ(FindObjectById(1), nullptr);
    }
    // With the registrar gone the kind has no handlers again.
    rapidjson::Document doc;
    doc.Parse(R"({"VXType": 43, "VXId": 5, "Node": [0, 0]})");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, doc, false));
    ReleaseAllObjects();
}
}  // namespace
