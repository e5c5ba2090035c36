#include "ObjectTestKit.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXItemCollection.h"

#include <rapidjson/document.h>

namespace
{
class TestNode : public VMovableElement
{
public:
    explicit TestNode(uint32_t id) : VMovableElement(id, VXType_LayerElement) {}
    void WriteJson(JsonWriter&) override {}
};
}

using MovableTest = ObjectModelTest;

TEST_F(MovableTest, GridSnapping)
{
    struct Case
    {
        float in, out;
    } cases[] = {{37.9f, 24}, {47.99f, 24}, {48, 48}, {-5, -24}, {0, 0}, {23.9f, 0}};
    for (const Case& c : cases) EXPECT_EQ(SnapToGrid(c.in), c.out) << c.in;
}

TEST_F(MovableTest, DragAccumulatesAndCommitsOnce)
{
    TestNode* n = CreateObject<TestNode>(5);
    n->BeginDrag();
    EXPECT_EQ(n->DragBy({10, 10}), glm::vec3(0, 0, 0));
    EXPECT_EQ(n->DragBy({20, 20}), glm::vec3(24, 24, 0));
    EXPECT_TRUE(undo->History().empty());
    n->Position.Commit();
    ASSERT_EQ(undo->History().size(), 1u);
    n->SetSizeSnapped({100, 50});
    EXPECT_EQ(n->Size.current, glm::vec3(96, 48, 0));
    // Property order: Position, Size, Rotation, flag 46, flag 48.
    std::vector<uint32_t> ids;
    for (auto* p : n->Properties) ids.push_back(p->PropertyId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{43, 44, 45, 46, 48}));
}

TEST(FadeTimer, RisingFallingAndModeThree)
{
    FadeTimer f;
    f.Start(true, 1000);
    bool changed = false;
    EXPECT_TRUE(f.UpdateAt(f.startTime + 250'000'000, changed));
    EXPECT_FLOAT_EQ(f.value, 0.25f);
    EXPECT_TRUE(changed);
    f.UpdateAt(f.startTime + 500'000'000, changed);
    EXPECT_FALSE(changed);
    f.UpdateAt(f.startTime + 1'000'000'000, changed);
    EXPECT_FLOAT_EQ(f.value, 1.0f);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(f.active);
    EXPECT_FALSE(f.Update(changed));

    FadeTimer hold;
    hold.mode = 3;
    hold.Start(false, 1000);
    hold.UpdateAt(hold.startTime + 600'000'000, changed);
    EXPECT_FLOAT_EQ(hold.value, 1.0f);
    hold.UpdateAt(hold.startTime + 1'000'000'000, changed);
    EXPECT_FLOAT_EQ(hold.value, 0.0f);

    FadeTimer zero;
    zero.Start(true, 0);
    EXPECT_TRUE(zero.Update(changed));
    EXPECT_FALSE(zero.active);
}

TEST_F(MovableTest, CollectionSelectionAddsOnce)
{
    VXObjectCollection* top = CreateObject<VXObjectCollection>(1, VXType_ObjectCollection);
    VXObjectCollection* sub = CreateObject<VXObjectCollection>(2, VXType_ObjectCollection);
    top->Collections.Items() = {sub};
    std::vector<ViewportActor*> objects;
    std::vector<VXObjectCollection*> collections;
    CollectionSelection s{objects, collections};
    s.Add(top, false);
    s.Add(top, false);
    EXPECT_EQ(s.collections.size(), 1u);
    s.Add(top, true);
    EXPECT_EQ(s.collections, (std::vector<VXObjectCollection*>{top, sub}));
}

// Folders that hold each other (a ring left by a peer's records, or a folder inside itself)
// are each walked once: the recursive add ends and lists every folder of the ring once.
TEST_F(MovableTest, CollectionSelectionWalksARingOfFoldersOnce)
{
    VXObjectCollection* a = CreateObject<VXObjectCollection>(1, VXType_ObjectCollection);
    VXObjectCollection* b = CreateObject<VXObjectCollection>(2, VXType_ObjectCollection);
    VXObjectCollection* self = CreateObject<VXObjectCollection>(3, VXType_ObjectCollection);
    a->Collections.Items() = {b};
    b->Collections.Items() = {a, self};
    self->Collections.Items() = {self};
    std::vector<ViewportActor*> objects;
    std::vector<VXObjectCollection*> collections;
    CollectionSelection s{objects, collections};
    s.Add(a, true);
    EXPECT_EQ(s.collections, (std::vector<VXObjectCollection*>{a, b, self}));
    // A second call walks the ring again and still keeps one entry each.
    s.Add(b, true);
    EXPECT_EQ(s.collections, (std::vector<VXObjectCollection*>{a, b, self}));
}
