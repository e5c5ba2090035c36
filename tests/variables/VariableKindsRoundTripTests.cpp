// The Transform, Resolution, Camera properties, Texture, CVMat and array variables in the
// global variables section: written, read into a fresh program state and written again they
// give the same text byte for byte; run-time values (textures, images, lists, camera records)
// are not saved and come back empty; a stored value of the wrong form keeps the variable's
// own value and is logged.
#include "VariablesTestKit.h"

#include "variables/VArrayVariables.h"
#include "variables/VCameraPropertiesVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VTextureVariables.h"
#include "variables/VXTransformVariable.h"

using namespace vartest;

namespace
{
constexpr int32_t kNewKinds[] = {VariableType_Texture,   VariableType_OpenCV,     VariableType_Vec2Array,
                                 VariableType_Vec3Array, VariableType_CameraProperties, VariableType_Resolution,
                                 VariableType_Transform, VariableType_TransformArray};

class VariableKindsRoundTripTest : public VariablesTest
{
protected:
    template <class T>
    T* Add(int32_t type)
    {
        auto* v = dynamic_cast<T*>(Custom()->CreateVariable(type));
        EXPECT_NE(v, nullptr) << type;
        Custom()->Vars.items.push_back(v);
        return v;
    }
    // The program's state after a fresh start: no objects, the global list with its group.
    void FreshState()
    {
        DestroyGlobalVariableList();
        ReleaseAllObjects();
        ResetObjectIdCounter();
        registrar->Run(ControllerRow::GlobalVariables);
        global = GetGlobalVariableList();
    }
    void ReadText(const std::string& text)
    {
        rapidjson::Document d = Parse(text);
        ReadGlobalVariablesSection(d);
    }
};
} // namespace

TEST_F(VariableKindsRoundTripTest, EveryNewKindIsWrittenReadAndWrittenAgainByteForByte)
{
    auto* place = Add<VXTransformVariable>(VariableType_Transform);
    place->Name.SetText("Place");
    place->SetRange({-500.0f, 500.0f}, -1);
    transform3d t = transform3d::Identity();
    t.position = {1.25f, -300.5f, 0.001f};
    t.rotation = {90.0f, 0.0f, -45.5f};
    t.scale = {2.0f, 2.0f, 0.5f};
    place->SetValue(t, true);
    place->SetCurrentAsDefault(true);
    place->SetValue(transform3d::Identity(), true);
    place->Pin()->dragRate.SetSilently(5);
    place->Normalize.SetSilently(false);
    place->VarSize.SetSilently(BitDepth_16Bit);
    place->InputSource.SetSilently(InputSource_Dmx);
    auto* size = Add<VResolutionVariable>(VariableType_Resolution);
    size->Name.SetText("Size");
    size->Pin()->minimum.SetSilently({16, 9});
    size->Pin()->maximum.SetSilently({7680, 4320});
    size->SetValue({3840, 2160}, true);
    size->Pin()->dragRate.SetSilently(3);
    auto* camera = Add<VCameraPropertiesVariable>(VariableType_CameraProperties);
    CaptureProperties record;
    record.fieldOfView = 70.0f;
    camera->SetValue(record);
    auto* picture = Add<VTextureVariable>(VariableType_Texture);
    picture->SetTexture(NodeTexture::Wrap(9, 2, 2, 0x8058));
    Add<VCVMatVariable>(VariableType_OpenCV);
    Add<VXVec2ArrayVariable>(VariableType_Vec2Array)->SetValue({{1, 2}});
    Add<VXVec3ArrayVariable>(VariableType_Vec3Array)->SetValue({{1, 2, 3}});
    Add<VXTransformArrayVariable>(VariableType_TransformArray)->SetValue({t, t});

    const std::string first = WriteGlobal();
    FreshState();
    ReadText(first);
    EXPECT_FALSE(log.Contains("kept as stored")) << first;
    EXPECT_FALSE(log.Contains("is not a list")) << first;
    ASSERT_EQ(Custom()->Variables().size(), std::size(kNewKinds));
    EXPECT_EQ(WriteGlobal(), first);

    // What was read is what was set; run-time values are empty again.
    auto* readPlace = dynamic_cast<VXTransformVariable*>(Custom()->FindVariable("Place"));
    ASSERT_NE(readPlace, nullptr);
    EXPECT_EQ(readPlace->Value(), transform3d::Identity());
    EXPECT_EQ(readPlace->Pin()->defaultValue.Value(), t);
    EXPECT_EQ(readPlace->Maximum(), transform3d::Filled(500.0f));
    EXPECT_EQ(readPlace->Pin()->dragRate.Value(), 5);
    EXPECT_EQ(readPlace->curveSet->curves.size(), 9u);
    auto* readSize = dynamic_cast<VResolutionVariable*>(Custom()->FindVariable("Size"));
    ASSERT_NE(readSize, nullptr);
    EXPECT_EQ(readSize->Value(), glm::ivec2(3840, 2160));
    EXPECT_EQ(readSize->Minimum(), glm::ivec2(16, 9));
    for (VVariable* v : Custom()->Variables())
    {
        if (auto* c = dynamic_cast<VCameraPropertiesVariable*>(v))
        {
            EXPECT_EQ(c->GetValue().fieldOfView, 35.0f);
        }
        if (auto* p = dynamic_cast<VTextureVariable*>(v))
        {
            EXPECT_EQ(p->Texture(), nullptr);
        }
        if (auto* a = dynamic_cast<VXTransformArrayVariable*>(v))
        {
            EXPECT_TRUE(a->Value().empty());
        }
        if (auto* a = dynamic_cast<VXVec2ArrayVariable*>(v))
        {
            EXPECT_TRUE(a->Value().empty());
        }
    }
    EXPECT_EQ(RunFilter("jq -c '[.Variables[0].Vars[] | .Type]'", first), "[81,21,20,7,8,12,14,82]\n");
    EXPECT_EQ(RunFilter("jq -c '.Variables[0].Vars[0].Data.SrcData | keys_unsorted'", first),
              "[\"Value.Loc\",\"Value.Rot\",\"Value.Scale\",\"Min\",\"Max\",\"Scroll\",\"Default\"]\n");
    EXPECT_EQ(RunFilter("jq -c '.Variables[0].Vars[2].Data.SrcData'", first), "{}\n");
}

// A variable of a kind this version does not know is still kept as stored text.
TEST_F(VariableKindsRoundTripTest, OnlyUnknownKindsAreKeptAsText)
{
    std::string section = "{\"VXId\": 1000000006, \"VXType\": 14, \"Variables\": [{\"VXId\": 1000000003, \"VXType\": 15, "
                          "\"Label\": \"Custom\", \"Vars\": [";
    uint32_t id = 900;
    for (int32_t type : kNewKinds)
        section += "{\"VXId\": " + std::to_string(id++) + ", \"VXType\": 28, \"Name\": \"V" + std::to_string(type) +
                   "\", \"Type\": " + std::to_string(type) + "},";
    section += "{\"VXId\": 950, \"VXType\": 28, \"Name\": \"Later\", \"Type\": 99}]}]}";
    ReadText(section);
    EXPECT_EQ(Custom()->Variables().size(), std::size(kNewKinds));
    EXPECT_EQ(Custom()->keptVarsJson.size(), 1u);
}

TEST_F(VariableKindsRoundTripTest, AStoredValueOfTheWrongFormKeepsTheDefaultsAndIsLogged)
{
    struct Case
    {
        const char* what;
        int32_t type;
        const char* srcData;
        const char* logLine;
    };
    const Case cases[] = {
        {"transform position of two numbers", 81, "{\"Value.Loc\": [1, 2], \"Value.Rot\": [1, 2, 3]}",
         "Variable \"Bad\": the stored \"Value.Loc\" is not a list of 3 numbers; it is not read."},
        {"transform range as text", 81, "{\"Min\": \"low\"}",
         "Variable \"Bad\": the stored \"Min\" is not a list of 9 numbers; it is not read."},
        {"transform default with a text element", 81, "{\"Default\": [0, 0, 0, 0, 0, 0, 1, 1, \"x\"]}",
         "Variable \"Bad\": the stored \"Default\" is not a list of 9 numbers; it is not read."},
        {"resolution value as a number", 21, "{\"Value\": 1920}",
         "Variable \"Bad\": the stored \"Value\" is not a list of 2 numbers; it is not read."},
        {"resolution value of one number", 21, "{\"Value\": [1920], \"Scroll\": \"fast\"}",
         "Variable \"Bad\": the stored \"Value\" is not a list of 2 numbers; it is not read."},
        {"resolution drag rate as text", 21, "{\"Scroll\": \"fast\"}",
         "Variable \"Bad\": the stored \"Scroll\" is not a whole number; it is not read."},
        {"stored value not an object", 81, "[1, 2, 3]",
         "Variable \"Bad\": the stored value is not an object; it keeps its default."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FreshState();
        log.Reset();
        const std::string section =
            std::string("[{\"VXId\": 1000000003, \"VXType\": 15, \"Label\": \"Custom\", \"Vars\": [{\"VXId\": 901, "
                        "\"VXType\": 28, \"Name\": \"Bad\", \"Type\": ") +
            std::to_string(c.type) + ", \"Data\": {\"Selected\": false, \"SrcData\": " + c.srcData + "}}]}]";
        ReadText(section);
        ASSERT_EQ(Custom()->Variables().size(), 1u);
        VVariable* v = Custom()->Variables()[0];
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        if (auto* t = dynamic_cast<VXTransformVariable*>(v))
        {
            transform3d expected = transform3d::Identity();
            if (std::string(c.srcData).find("Value.Rot") != std::string::npos) expected.rotation = {1, 2, 3};
            EXPECT_EQ(t->Value(), expected);
            EXPECT_EQ(t->Minimum(), transform3d::Filled(-100.0f));
            EXPECT_EQ(t->Pin()->defaultValue.Value(), expected);
        }
        if (auto* r = dynamic_cast<VResolutionVariable*>(v))
        {
            EXPECT_EQ(r->Value(), glm::ivec2(1920, 1080));
            EXPECT_EQ(r->Pin()->dragRate.Value(), 7);
        }
    }
}
