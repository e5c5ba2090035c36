// The tracker (ZovAdaru) points the calibration pairs with, on a real stage: a point's place is
// its stage object's pose applied to its own position, it follows the object as the object
// moves, and only objects that follow a tracker and list points offer them.
#include "calibration/tracker/TrackerPointTestKit.h"
#include "stage/objects/ObjectsTestKit.h"

#include "calibration/tracker/TrackerPoints.h"

#include <glm/gtc/quaternion.hpp>

using trackertest::AddTrackerPoint;

namespace
{
class TrackerPointsTest : public objectstest::ObjectsTest
{
protected:
    VPrimitive* AddHolder(const char* name, const glm::vec3& at)
    {
        auto* holder = CreateObjectWithNewId<VPrimitive>(at, PrimitiveType_Plane);
        holder->Name.SetText(name);
        root->AddActor(holder);
        holder->UpdateWorldMatrix();
        return holder;
    }
};
}  // namespace

TEST_F(TrackerPointsTest, APointIsPlacedByItsStageObjectAndFollowsItAsItMoves)
{
    VPrimitive* holder = AddHolder("Truss", glm::vec3(1.0f, 2.0f, 3.0f));
    VXObject* point = AddTrackerPoint(*holder, "Corner", glm::vec3(0.5f, 0.0f, 0.0f));
    const glm::quat quarterTurn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const struct
    {
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 expected;
    } cases[] = {
        {{1.0f, 2.0f, 3.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), {1.5f, 2.0f, 3.0f}},
        {{-4.0f, 0.0f, 1.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), {-3.5f, 0.0f, 1.0f}},
        // A quarter turn about y takes +x to -z.
        {{0.0f, 1.0f, 0.0f}, quarterTurn, {0.0f, 1.0f, -0.5f}},
    };
    for (const auto& c : cases)
    {
        holder->Position.SetSilently(c.position);
        holder->Rotation.SetSilently(c.rotation);
        holder->UpdateWorldMatrix();
        glm::vec3 world(0.0f);
        ASSERT_TRUE(TrackerPointStagePosition(point, world));
        EXPECT_NEAR(world.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(world.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(world.z, c.expected.z, 1e-5f);
    }
    glm::vec3 local(0.0f);
    ASSERT_TRUE(TrackerPointLocalPosition(point, local));
    EXPECT_EQ(local, glm::vec3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(TrackerPointName(point), "Corner");
    EXPECT_EQ(TrackerPointHolder(point), holder);
    EXPECT_EQ(TrackerPointColour(point), glm::vec3(0.2f, 0.6f, 1.0f));
}

TEST_F(TrackerPointsTest, OnlyPointsListedByAStageObjectThatFollowsATrackerAreOffered)
{
    VPrimitive* holder = AddHolder("Truss", glm::vec3(0.0f));
    AddHolder("Bare", glm::vec3(0.0f));
    VXObject* first = AddTrackerPoint(*holder, "A", glm::vec3(0.0f));
    VXObject* second = AddTrackerPoint(*holder, "B", glm::vec3(1.0f));
    // Something else in the list is not a tracker point.
    auto* other = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    holder->TrackFolObjPts.items.push_back(other);
    EXPECT_EQ(TrackerPointsOf(*holder), (std::vector<VXObject*>{first, second}));
    EXPECT_EQ(StageObjectsWithTrackerPoints(), std::vector<ViewportActor*>{holder});

    // A point no stage object lists has no place on the stage.
    auto* loose = CreateObjectWithNewId<ZovAdaruPoint>();
    glm::vec3 world(7.0f);
    EXPECT_FALSE(TrackerPointStagePosition(loose, world));
    EXPECT_EQ(world, glm::vec3(7.0f));
    EXPECT_EQ(TrackerPointHolder(loose), nullptr);
    EXPECT_FALSE(TrackerPointStagePosition(other, world));
    EXPECT_EQ(TrackerPointColour(nullptr), glm::vec3(0.5f));
    holder->TrackFolObjPts.items.pop_back();
    RemoveObject(other);
    RemoveObject(loose);
}
