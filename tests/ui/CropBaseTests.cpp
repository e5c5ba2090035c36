// Crop record: "Area" reading, writing and malformed members.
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
    glm::vec2 position, size;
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
    };
    for (const CropCase& c : cases)
    {
        CropBase crop(900);
        crop.position.SetSilently(keepP);
        crop.size.SetSilently(keepS);
        rapidjson::Document doc;
        doc.Parse(c.json);
        ASSERT_FALSE(doc.HasParseError()) << c.json;
        EXPECT_EQ(crop.ReadJson(doc), c.ok) << c.json;
        EXPECT_EQ(crop.position.current, c.position) << c.json;
        EXPECT_EQ(crop.size.current, c.size) << c.json;
    }
}

TEST_F(CropBaseTest, WrittenAreaReadsBackEqual)
{
    CropBase crop(901);
    crop.position.SetSilently(glm::vec2(0.5f, 0.25f));
    crop.size.SetSilently(glm::vec2(100.0f, 50.0f));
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
    EXPECT_EQ(back.position.current, glm::vec2(0.5f, 0.25f));
    EXPECT_EQ(back.size.current, glm::vec2(100.0f, 50.0f));
}
}  // namespace
