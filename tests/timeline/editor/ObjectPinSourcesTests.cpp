// The timeline manager answers the VX Object pins: the pick list shows its real groups,
// timelines, sections, layers and markers, and removing a timeline drops references to what it
// held, announced with the timeline's own classes.
#include "ManagerTestKit.h"

#include "graph/pins/ObjectReferencePins.h"
#include "graph/nodes/VLayerNode.h"
#include "timeline/VMarker.h"

namespace
{
class PinHolderNode : public VLayerNode
{
public:
    explicit PinHolderNode(uint32_t id) : VLayerNode(id, VXType_LayerElement, 1, glm::vec2(0.0f)) {}
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
};

class ObjectPinSourcesTest : public managertest::ManagerTest
{
};

std::vector<std::string> Headers(const SearchableList& list)
{
    std::vector<std::string> headers;
    for (const SearchableListGroup& g : list.groups) headers.push_back(g.name);
    return headers;
}
}  // namespace

TEST_F(ObjectPinSourcesTest, PickListShowsTheManagersTimelines)
{
    VXTimelineGroup* group = AddGroup(2, "Main");
    VXTimeline* first = group->Timelines.Items()[0];
    VXTimeline* second = group->Timelines.Items()[1];
    ASSERT_NE(first->AddMarkerAt(1.0), nullptr);
    const std::string a = first->GetName(), b = second->GetName();
    auto* node = CreateObjectWithNewId<PinHolderNode>();
    VXObjectInput pin("Object", node, 0);
    pin.RebuildPickList();
    EXPECT_EQ(Headers(pin.pickList),
              (std::vector<std::string>{"Timeline groups:", "Main > Timelines:", "Main > " + a + " > Sections:",
                                        "Main > " + b + " > Sections:", "Main > " + a + " > Markers:"}));
    ASSERT_EQ(pin.pickList.groups[1].items.size(), 2u);
    EXPECT_EQ(pin.pickList.groups[1].items[0].value, first);
    EXPECT_EQ(pin.pickList.groups[1].items[1].label, b);
}

TEST_F(ObjectPinSourcesTest, RemovingATimelineDropsReferencesToItsElements)
{
    VXTimelineGroup* group = AddGroup(2, "Main");
    VXTimeline* doomed = group->Timelines.Items()[1];
    VXTimeline* kept = group->Timelines.Items()[0];
    ASSERT_FALSE(doomed->Sections.Empty());
    VMarker* marker = doomed->AddMarkerAt(2.0);
    ASSERT_NE(marker, nullptr);
    auto* node = CreateObjectWithNewId<PinHolderNode>();
    VXObjectInput toSection("Section", node, 0);
    VXObjectInput toMarker("Marker", node, 1);
    VXObjectInput toKept("Kept", node, 2);
    toSection.reference.SetSilently(static_cast<VXTimelineElement*>(doomed->Sections.Items()[0]));
    toMarker.reference.SetSilently(static_cast<VXTimelineElement*>(marker));
    toKept.reference.SetSilently(static_cast<VXTimelineElement*>(kept->Sections.Items()[0]));
    const RemovalPayload payload(doomed);
    EXPECT_TRUE(toSection.OnObjectRemoved(payload));
    EXPECT_TRUE(toMarker.OnObjectRemoved(payload));
    EXPECT_FALSE(toKept.OnObjectRemoved(payload));
    EXPECT_EQ(toSection.reference.current, nullptr);
    EXPECT_EQ(toMarker.reference.current, nullptr);
    EXPECT_NE(toKept.reference.current, nullptr);
    // A section announced by its own class.
    EXPECT_TRUE(toKept.OnObjectRemoved(RemovalPayload(kept->Sections.Items()[0])));
}
