// The bodies of three image nodes in real Dear ImGui frames: the "Reset" buttons of Find blobs
// and Optical flow put every parameter pin that no wire drives back to its default, as one undo
// step, while a wired pin keeps its own value; the Combine body's "Add input" and "Remove
// input" add and remove the last input with its quad, each one step, and never go below two
// inputs or take a wired one.
#include "TextureTestKit.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/cv/CvCombineNode.h"
#include "texnodes/cv/CvCombiner.h"
#include "texnodes/cv/CvFindBlobsNode.h"
#include "texnodes/cv/CvOpticalFlowNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <variant>

using namespace texturetest;

namespace
{
class CvNodeBodyTest : public uitest::PanelHarness<TextureNodeTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 300), [this] {
            if (!node) return;
            node->contentWidth = 200.0f;
            node->DrawNodeUi();
        });
    }

    HeadlessImGui imgui;
    VLayerNode* node = nullptr;
};

using ParameterValue = std::variant<bool, int32_t, float>;

// The value of a parameter pin of one of the three kinds, or of its default.
ParameterValue ParameterOf(VNodeInput* pin, bool defaultOne)
{
    if (auto* b = dynamic_cast<VBooleanInput*>(pin)) return defaultOne ? b->defaultValue.Value() : b->value.Value();
    if (auto* i = dynamic_cast<VIntegerInput*>(pin)) return defaultOne ? i->defaultValue.Value() : i->value.Value();
    if (auto* f = dynamic_cast<VXFloatInput*>(pin)) return defaultOne ? f->defaultValue.Value() : f->value.Value();
    ADD_FAILURE() << pin->name << " is no parameter pin";
    return false;
}

// Moves a parameter pin away from its default without a record.
void MoveOffDefault(VNodeInput* pin)
{
    if (auto* b = dynamic_cast<VBooleanInput*>(pin)) b->value.SetSilently(!b->defaultValue.Value());
    if (auto* i = dynamic_cast<VIntegerInput*>(pin)) i->value.SetSilently(i->defaultValue.Value() + 1);
    if (auto* f = dynamic_cast<VXFloatInput*>(pin)) f->value.SetSilently(f->defaultValue.Value() + 0.5f);
}

const struct
{
    const char* name;
    int type;
    std::vector<ParameterValue> defaults;  // of the parameter pins after "Input", in pin order
    size_t wired;                    // the parameter pin a wire drives
} kResetNodes[] = {
    {"Find blobs", kCvFindBlobsNodeType, {true, 0.0f, 255.0f, true, 1.0f, 25.0f, 15.0f, int32_t{5}}, 1},
    {"Optical flow",
     kCvOpticalFlowNodeType,
     {0.25f, 0.15f, 0.3f, 0.0f, int32_t{5}, 0.8f, int32_t{5}, 0.05f, int32_t{30}, int32_t{10}, int32_t{5}, 0.1f, true,
      1.0f, false},
     1},
};
}  // namespace

TEST_F(CvNodeBodyTest, ResetPutsEveryUnwiredParameterBackInOneStepAndLeavesAWiredOne)
{
    for (const auto& kind : kResetNodes)
    {
        SCOPED_TRACE(kind.name);
        node = Make<VLayerNode>(kind.type);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->inputs.size(), kind.defaults.size() + 1);
        std::vector<ParameterValue> moved;
        for (size_t k = 0; k < kind.defaults.size(); ++k)
        {
            VNodeInput* pin = node->inputs[k + 1];
            EXPECT_EQ(ParameterOf(pin, true), kind.defaults[k]) << pin->name;
            MoveOffDefault(pin);
            moved.push_back(ParameterOf(pin, false));
        }
        VNodeInput* wired = node->inputs[kind.wired + 1];
        auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
        Wire(driver->AddOutput(PinDataType_Float, "Value"), wired);

        const float y = FindItem("Reset", ImVec2(400, 300), 20.0f, 100.0f);
        ASSERT_GE(y, 0.0f);
        undo->ClearHistory();
        Click(20.0f, y);
        EXPECT_EQ(undo->History().size(), 1u) << "one undo step";
        for (size_t k = 0; k < kind.defaults.size(); ++k)
        {
            VNodeInput* pin = node->inputs[k + 1];
            EXPECT_EQ(ParameterOf(pin, false), pin == wired ? moved[k] : kind.defaults[k]) << pin->name;
        }
        ASSERT_TRUE(undo->Undo());
        for (size_t k = 0; k < kind.defaults.size(); ++k)
            EXPECT_EQ(ParameterOf(node->inputs[k + 1], false), moved[k]) << node->inputs[k + 1]->name;
    }
}

TEST_F(CvNodeBodyTest, TheCombineBodyAddsAndRemovesAnInputWithItsQuadAsOneStepEach)
{
    auto* combine = Make<VCVCombineNode>(kCvCombineNodeType);
    ASSERT_NE(combine, nullptr);
    node = combine;
    const float add = FindItem("Add input", ImVec2(400, 300), 20.0f, 150.0f);
    const float remove = FindItem("Remove input", ImVec2(400, 300), 20.0f, 150.0f);
    ASSERT_GE(add, 0.0f);
    ASSERT_GE(remove, 0.0f);
    undo->ClearHistory();
    // Two image inputs always stay.
    Click(20.0f, remove);
    EXPECT_EQ(combine->ImageInputCount(), 2u);
    EXPECT_TRUE(undo->History().empty());

    LetASecondPass();
    Click(20.0f, add);
    ASSERT_EQ(combine->ImageInputCount(), 3u);
    EXPECT_EQ(combine->inputs.back()->name, "Input 2");
    ASSERT_EQ(combine->Combiner()->polygons.size(), 3u);
    EXPECT_STREQ(combine->Combiner()->polygons[2]->Name.Text(), "Polygon 2");
    EXPECT_EQ(undo->History().size(), 1u);

    // A wired last input stays.
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    VNodeOutput* image = driver->AddOutput(PinDataType_OpenCV, "Image");
    Wire(image, combine->inputs.back());
    LetASecondPass();
    Click(20.0f, remove);
    EXPECT_EQ(combine->ImageInputCount(), 3u);
    EXPECT_EQ(undo->History().size(), 1u);
    combine->inputs.back()->Disconnect(image);
    image->Disconnect(combine->inputs.back());

    LetASecondPass();
    Click(20.0f, remove);
    EXPECT_EQ(combine->ImageInputCount(), 2u);
    EXPECT_EQ(combine->Combiner()->polygons.size(), 2u);
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(combine->Combiner()->polygons.size(), 3u) << "undo brings the quad back";
}
