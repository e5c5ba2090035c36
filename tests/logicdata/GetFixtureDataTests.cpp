// The Get data node on a DMX fixture of the stage (in a headless GL context, where the fixture
// keeps its content): its patch is read from the fixture's start universe and channel.
#include "logicdata/ObjectDataTestKit.h"

#include "logicdata/VGetObjectDataNode.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/objects/VFixture.h"

using namespace objectdatatest;

namespace
{
class GetFixtureDataTest : public ObjectDataTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        ObjectDataTest::SetUp();
    }
    vxapp::EglHeadlessContext gl;
};
}  // namespace

TEST_F(GetFixtureDataTest, AFixturesPatchIsReadFromItsStartAddress)
{
    auto* fixture = CreateObjectWithNewId<VFixture>(glm::vec3(1.0f, 2.0f, 3.0f), nullptr, glm::vec3(0.0f));
    ASSERT_TRUE(scene->AddActor(fixture));
    fixture->Name.SetText("Bar 1");
    fixture->StartUniverse.SetSilently(4);
    fixture->StartChannel.SetSilently(97);
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 16, 36);
    ASSERT_NE(node, nullptr);
    Pick(node, fixture);
    Pull(node);
    EXPECT_EQ(node->statusBits, 0u);
    const std::map<std::string, std::string> values = Values(node);
    EXPECT_EQ(values.at("Name"), "Bar 1");
    EXPECT_EQ(values.at("Start universe"), "4");
    EXPECT_EQ(values.at("Start channel"), "97");
    EXPECT_EQ(values.at("Resolution"), "320x320");
}
