// Crop record: its corners, "Area" reading, writing and malformed members.
#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "ui/CropBase.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace
{
struct CropCase
{
    const char* json;
    bool ok;
    glm::vec2 upperLeft, bottomRight;
};

class CropBaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ReleaseAllObjects(); }
    void TearDown() override { ReleaseAllObjects(); }
};

TEST_F(CropBaseTest, ReadsAreaCases)
{
    const glm::vec2 keepP(1, 2), keepS(3, 4);
    const CropCase cases[] = {
        {R"({"Area": [10, 20, 640, 360]})", true, {10, 20}, {640, 360}},
        {R"({"Area": [0.5, 0.25, 100.0, 50.0, 9]})", true, {0.5f, 0.25f}, {100, 50}},
        {R"({"Other": 1})", false, keepP, keepS},
        {R"({"Area": [1, 2, 3]})", false, keepP, keepS},
        {R"({"Area": [1, "2", 3, 4]})", false, keepP, keepS},
        {R"({"Area": {"x": 1, "y": 2, "w": 3, "h": 4}})", false, keepP, keepS},
        {R"({"Area": 5})", false, keepP, keepS},
        // A number no float holds would put a corner at infinity.
        {R"({"Area": [0, 0, 1e39, 1]})", false, keepP, keepS},
        {R"({"Area": [-1e300, 0, 1, 1]})", false, keepP, keepS},
    };
    for (const CropCase& c : cases)
    {
        CropBase crop(900);
        crop.upperLeft.SetSilently(keepP);
        crop.bottomRight.SetSilently(keepS);
        rapidjson::Document doc;
        doc.Parse(c.json);
        ASSERT_FALSE(doc.HasParseError()) << c.json;
        EXPECT_EQ(crop.ReadJson(doc), c.ok) << c.json;
        EXPECT_EQ(crop.upperLeft.current, c.upperLeft) << c.json;
        EXPECT_EQ(crop.bottomRight.current, c.bottomRight) << c.json;
    }
}

TEST_F(CropBaseTest, ANewCropCoversTheWholeImageAndReadsCornersWithoutRecords)
{
    CropBase crop(903);
    EXPECT_EQ(crop.VXType, VXType_Crop);
    EXPECT_EQ(crop.upperLeft.Value(), glm::vec2(0.0f));
    EXPECT_EQ(crop.bottomRight.Value(), glm::vec2(1.0f));
    EXPECT_FALSE(crop.upperLeftOverridden);
    EXPECT_FALSE(crop.bottomRightOverridden);
    EXPECT_EQ(crop.upperLeft.PropertyId, 220u);
    EXPECT_EQ(crop.bottomRight.PropertyId, 221u);
    int calls = 0;
    crop.upperLeft.Callback = [&](VXCallbackPropertyBase&, void*, int) { ++calls; };
    crop.bottomRight.Callback = crop.upperLeft.Callback;
    rapidjson::Document doc;
    doc.Parse(R"({"Area": [0.25, 0.25, 0.75, 1.0]})");
    EXPECT_TRUE(crop.ReadJson(doc));
    EXPECT_EQ(crop.upperLeft.Value(), glm::vec2(0.25f, 0.25f));
    EXPECT_EQ(crop.bottomRight.Value(), glm::vec2(0.75f, 1.0f));
    EXPECT_EQ(calls, 0) << "reading makes no change record";
}

TEST_F(CropBaseTest, WrittenAreaReadsBackEqual)
{
    CropBase crop(901);
    crop.upperLeft.SetSilently(glm::vec2(0.5f, 0.25f));
    crop.bottomRight.SetSilently(glm::vec2(100.0f, 50.0f));
    std::string text;
    {
        JsonWriter w(text);
        w.StartObject();
        crop.WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    CropBase back(902);
    EXPECT_TRUE(back.ReadJson(doc));
    EXPECT_EQ(back.upperLeft.current, glm::vec2(0.5f, 0.25f));
    EXPECT_EQ(back.bottomRight.current, glm::vec2(100.0f, 50.0f));
}
}  // namespace
