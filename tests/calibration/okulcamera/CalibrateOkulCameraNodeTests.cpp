// The "Calibrate Okul camera" node on a real stage: its pins, the status it shows for a wrong
// object, what it does with too few override points, and the solve it reports on "Completed".
#include "stage/objects/ObjectsTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okulcamera/CalibrateOkulCameraNode.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "ui/UiStyle.h"

#include <cmath>

namespace
{
// Counts the runs that reach it through its in-life.
class CountingNode : public VLayerNode
{
public:
    // The in-life has to exist before SetUp can wire the tested node's "Completed" output to it.
    explicit CountingNode(uint32_t id) : VLayerNode(id, 4, glm::vec2(0.0f)) { CreateInLife(); }
    void Update(VLayerNode*) override { ++updates; }
    int updates = 0;
};

// Gives each test a fresh node with a counter behind "Completed" and a source node whose two array
// outputs stay unwired until a case needs them. Camera builds the scene, Point puts an object on
// the camera pin, and Run evaluates the node.
class CalibrateOkulCameraNodeTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the rest builds on it.
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
        VLayerNode* made = CreateNodeOfType(kCalibrateOkulCameraNodeType, nullptr, glm::vec2(0.0f));
        // The node is made from its type constant, so the cast also proves that this constant
        // builds the expected class.
        node = dynamic_cast<VXCalibrateOkulCameraNode*>(made);
        ASSERT_NE(node, nullptr);
        completed = CreateObjectWithNewId<CountingNode>();
        Wire(node->outputs[VXCalibrateOkulCameraNode::Output_Completed], completed->InLife);
        source = CreateObjectWithNewId<VLayerNode>(71, glm::vec2(0.0f));
        worldSource = static_cast<VArrayOutput<glm::vec3>*>(source->AddOutput(PinDataType_Vec3Array, "World"));
        screenSource = static_cast<VArrayOutput<glm::vec2>*>(source->AddOutput(PinDataType_Vec2Array, "Screen"));
    }
    void TearDown() override
    {
        // The base is torn down first, then this fixture's own set-up is undone in the reverse of
        // the order SetUp used.
        ObjectsTest::TearDown();
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
        FreeNodeCatalogue();
    }
    // A connection is recorded at both ends, so both calls are needed, and removing a wire also
    // means clearing both ends.
    static void Wire(VNodeOutput* out, VNodeInput* in)
    {
        out->AddConnection(in);
        in->Connect(out);
    }
    void Point(ViewportActor* object)
    {
        auto* pin = dynamic_cast<VFullElementInput*>(node->inputs[VXCalibrateOkulCameraNode::Input_Camera]);
        ASSERT_NE(pin, nullptr);
        pin->reference.SetSilently(object);
    }
    // The three readers cast by output position without a check; PinsAndFlagsOfTheNode pins down
    // the names at these positions.
    bool Success() const { return static_cast<VBooleanOutput*>(node->outputs[1])->value; }
    int Count() const { return static_cast<VIntegerOutput*>(node->outputs[2])->value; }
    float Error() const { return static_cast<VXFloatOutput*>(node->outputs[3])->value; }
    void Run()
    {
        // Refreshed first, so that the status bits match the object and wires just set when the
        // node updates.
        node->RefreshStatus();
        node->Update(nullptr);
    }

    // A camera on the stage, and the twelve pairs it would see from a second place.
    VOkulCamera* Camera(bool withPairs)
    {
        auto* truth = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.3f, 1.5f, 0.5f));
        truth->Resolution.SetSilently({1600, 1200});
        // SetSilently raises no change by itself here, so the handler is called by hand for the
        // resolution and the field of view before ProjectPoint uses them.
        truth->OnOwnPropertyChanged(PropId_Resolution);
        truth->HFov.SetSilently(70.0f);
        truth->OnOwnPropertyChanged(PropId_HFov);
        truth->Rotation.SetSilently(glm::angleAxis(glm::radians(4.0f), glm::vec3(0, 1, 0)));
        truth->UpdateWorldMatrix();
        world.clear();
        screen.clear();
        for (int i = 0; i < 12; ++i)
        {
            // Six directions from -25 to 25 degrees in steps of 10, four heights from 0.6 to 2.1,
            // and the second six points 1.5 closer, so the points do not share one plane. For i =
            // 8 the angle is -5 degrees, the height 0.6 and z about -4.98 + 1.5 = -3.48.
            const float a = glm::radians(-25.0f + 50.0f * (i % 6) / 5.0f);
            const glm::vec3 w(5.0f * std::sin(a), 0.6f + (i % 4) * 0.5f, -5.0f * std::cos(a) + (i < 6 ? 0.0f : 1.5f));
            glm::vec2 pixel;
            EXPECT_TRUE(truth->ProjectPoint(w, pixel));
            world.push_back(w);
            // Screen points are stored as fractions of the resolution: pixel (800, 600) becomes
            // (0.5, 0.5).
            screen.push_back(pixel / glm::vec2(1600.0f, 1200.0f));
        }
        // Read before the camera is removed; the solved camera is later compared with this
        // position.
        truePosition = glm::vec3(truth->WorldMatrix[3]);
        RemoveObject(truth);
        // The camera under test starts somewhere else and unturned, so a correct final position
        // can only come from the solve.
        auto* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f, 1.0f, 0.0f));
        c->Resolution.SetSilently({1600, 1200});
        c->OnOwnPropertyChanged(PropId_Resolution);
        c->UpdateWorldMatrix();
        root->AddActor(c);
        if (withPairs)
        {
            PoseSetupModel* model = c->SetupModel();
            for (size_t i = 0; i < world.size(); ++i)
            {
                PoseVirtualPointData v;
                // Pairs are joined by id and not by list position: virtual points get 500 to 511,
                // and each projected point names its partner.
                v.id = static_cast<uint32_t>(500 + i);
                for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[i][k]);
                model->VirtualPoints.push_back(v);
                PoseProjectedPointData p;
                p.screen[0] = PoseNumber(screen[i].x);
                p.screen[1] = PoseNumber(screen[i].y);
                p.virtualPointId = v.id;
                model->ProjectedPoints.push_back(p);
            }
        }
        return c;
    }

    VXCalibrateOkulCameraNode* node = nullptr;
    CountingNode* completed = nullptr;
    VLayerNode* source = nullptr;
    VArrayOutput<glm::vec3>* worldSource = nullptr;
    VArrayOutput<glm::vec2>* screenSource = nullptr;
    std::vector<glm::vec3> world;
    std::vector<glm::vec2> screen;
    glm::vec3 truePosition{0.0f};
};
}  // namespace

TEST_F(CalibrateOkulCameraNodeTest, PinsAndFlagsOfTheNode)
{
    const char* inputs[] = {"Camera", "World to screen points", "World points override", "Screen points override"};
    const int32_t inputTypes[] = {PinDataType_ViewportObject, PinDataType_GroupName, PinDataType_Vec3Array,
                                  PinDataType_Vec2Array};
    ASSERT_EQ(node->inputs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(node->inputs[i]->name, inputs[i]);
        EXPECT_EQ(node->inputs[i]->DataTypeId(), inputTypes[i]);
    }
    const char* outputs[] = {"Completed", "Success", "Projected points", "Reprojection error"};
    ASSERT_EQ(node->outputs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(node->outputs[i]->name, outputs[i]);
    EXPECT_TRUE(node->HasInLife());
    EXPECT_TRUE(node->HasOutLife());
    EXPECT_TRUE(node->nodeFlags & NodeFlag_PerformanceHeavy);
    auto* group = dynamic_cast<VXGroupSeparatorInput*>(node->inputs[1]);
    ASSERT_NE(group, nullptr);
    // The group pin holds exactly the two override pins, in the order in which they follow it.
    EXPECT_EQ(group->members, (std::vector<VNodeInputOutput*>{node->inputs[2], node->inputs[3]}));
    EXPECT_EQ(dynamic_cast<VFullElementInput*>(node->inputs[0])->acceptedTypes, std::vector<int32_t>{14});
}

TEST_F(CalibrateOkulCameraNodeTest, CasesOfTheNode)
{
    struct Case
    {
        const char* what;
        bool cameraPairs;
        int worldOverride;   // -1: not connected; else the number of points given
        int screenOverride;  // -1: not connected
        bool fires;
        bool success;
        uint32_t status;
    };
    // Five override points block the run even when the camera has its own twelve pairs. Lists of
    // different length, 12 world points against no screen points, pass the status check and fail
    // in the solve instead, so "Completed" still fires.
    const Case cases[] = {
        {"the camera's own twelve pairs", true, -1, -1, true, true, 0},
        {"no pairs: fires, unsolved", false, -1, -1, true, false, 0},
        {"five world points wired", true, 5, -1, false, false, NodeStatus_IncompatibleDataType},
        {"five screen points wired", true, -1, 5, false, false, NodeStatus_IncompatibleDataType},
        {"twelve wired pairs on a camera without any", false, 12, 12, true, true, 0},
        {"wired world points only: the lists differ", false, 12, -1, true, false, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        VOkulCamera* camera = Camera(k.cameraPairs);
        Point(camera);
        // Wires of the case before are removed at both ends, the input pins here and the sources'
        // lists below; otherwise an override would leak into a case that wants none.
        for (VNodeInput* pin : {node->inputs[2], node->inputs[3]}) pin->Disconnect(static_cast<VNodeOutput*>(nullptr));
        worldSource->connections.clear();
        screenSource->connections.clear();
        if (k.worldOverride >= 0)
        {
            // Camera has just refilled both lists with twelve entries, so an override count may
            // not exceed 12.
            worldSource->value.assign(world.begin(), world.begin() + k.worldOverride);
            Wire(worldSource, node->inputs[2]);
        }
        if (k.screenOverride >= 0)
        {
            screenSource->value.assign(screen.begin(), screen.begin() + k.screenOverride);
            Wire(screenSource, node->inputs[3]);
        }
        static_cast<VBooleanOutput*>(node->outputs[1])->value = false;
        // 77 is neither the 0 of a failed solve nor the 12 of a good one, so it shows whether the
        // node wrote its outputs at all.
        static_cast<VIntegerOutput*>(node->outputs[2])->value = 77;
        // The cases share one counter and no frame passes between them, so its mark is cleared by
        // hand and its runs are counted as a difference.
        completed->ranThisFrame = false;
        const int before = completed->updates;
        Run();
        EXPECT_EQ(completed->updates - before, k.fires ? 1 : 0);
        EXPECT_EQ(node->statusBits & NodeStatusWarningMask, k.status);
        EXPECT_EQ(Success(), k.success);
        if (!k.fires)
        {
            EXPECT_EQ(Count(), 77) << "no output changes";
        }
        if (k.fires && !k.success)
        {
            // An unsolved run still writes its outputs: no points and an error of -1, which cannot
            // be mistaken for a measured error.
            EXPECT_EQ(Count(), 0);
            EXPECT_EQ(Error(), -1.0f);
        }
        if (k.success)
        {
            EXPECT_EQ(Count(), 12);
            EXPECT_LT(Error(), 0.5f);
            // The solve moves the camera itself: from (0, 1, 0) it must end within 0.01 of the
            // place the pairs were projected from.
            EXPECT_LT(glm::distance(glm::vec3(camera->WorldMatrix[3]), truePosition), 0.01f);
        }
        RemoveObject(camera);
    }
}

TEST_F(CalibrateOkulCameraNodeTest, AnotherKindOfObjectIsRefusedWithItsStatus)
{
    VPrimitive* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f));
    root->AddActor(plane);
    Point(plane);
    Run();
    EXPECT_EQ(node->statusBits & NodeStatusWarningMask, NodeStatus_IncompatibleObject);
    EXPECT_EQ(completed->updates, 0);
    // Nothing at all on the pin: no status, nothing run.
    Point(nullptr);
    // This second run also shows that the warning left by the plane is cleared again once the pin
    // is empty.
    Run();
    EXPECT_EQ(node->statusBits & NodeStatusWarningMask, 0u);
    EXPECT_EQ(completed->updates, 0);
}
