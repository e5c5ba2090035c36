// The node graph's stage-object pins against the real stage: pick lists from the scene root,
// references read from pin records by number or key, the legacy projector flag, removal of a
// referenced stage object, and what the outputs adopt.
#include "stage/StagePinBindings.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/AssetPins.h"
#include "graph/wires/VConnection.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/SceneRoot.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportActor.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace
{
constexpr int32_t kRenderTextureNode = 5;

// A node of a given catalogue type that holds the pins.
class PinHolderNode : public VLayerNode
{
public:
    // The node type and the zero position are fixed here, so the catalogue type id is the only
    // thing that differs between two holders. That lets a test blame a different result on the
    // node's type alone.
    PinHolderNode(uint32_t id, int32_t typeId) : VLayerNode(id, VXType_LayerElement, typeId, glm::vec2(0.0f)) {}
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
};

// Each test gets an empty object list, its own undo controller and scene root, and the stage pin
// links bound. Actor() fills the stage and Node() supplies an owner for pins, while the pins
// themselves are mostly locals of the test.
class StagePinBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Objects live in a list shared by the whole process, so whatever an earlier test left
        // goes first. The undo controller, the global object and the scene root then follow,
        // before the classes and pin links are registered.
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        root = std::make_unique<SceneRoot>();
        SetSceneRoot(root.get());
        RegisterStageClasses();
        BindStagePinLinks();
        // The flag outlives the fixture and reading a record can switch it on, so it is cleared
        // both here and in TearDown. Otherwise the pick list test could see projectors it did not
        // ask for.
        LegacyProjectorMode() = false;
    }
    void TearDown() override
    {
        LegacyProjectorMode() = false;
        UnbindStagePinLinks();
        UnregisterStageClasses();
        // The registered pointer is cleared before the root is destroyed, so nothing can reach the
        // root through it afterwards.
        SetSceneRoot(nullptr);
        root.reset();
        ReleaseAllObjects();
        // The controller itself is freed only with the fixture, after this method returns.
        // Clearing the global pointer last leaves it usable while the objects above are being
        // released.
        SetUndoController(nullptr);
    }
    // Type and name are set before AddActor, so the root receives a finished object. The returned
    // pointer is not the test's to delete: ReleaseAllObjects in TearDown takes the objects away.
    ViewportActor* Actor(ViewportActorType type, const char* name)
    {
        auto* actor = CreateObjectWithNewId<ViewportActor>(glm::vec3(0.0f), glm::vec3(1.0f));
        actor->Type = type;
        actor->Name.SetText(name);
        EXPECT_TRUE(root->AddActor(actor)) << name;
        return actor;
    }
    static std::vector<std::string> Headers(const SearchableList& list)
    {
        std::vector<std::string> headers;
        for (const SearchableListGroup& g : list.groups) headers.push_back(g.name);
        return headers;
    }
    // Reads the flat items of the list, not those inside groups. The Viewport object pin fills
    // these, while the Mapping pin is checked through Headers and its groups.
    static std::vector<std::string> Labels(const SearchableList& list)
    {
        std::vector<std::string> labels;
        for (const SearchableListItem& i : list.items) labels.push_back(i.label);
        return labels;
    }
    // CreateObjectWithNewId supplies the id, which is why only the type id is passed. The default
    // of 1 keeps a test away from the Render texture case.
    PinHolderNode* Node(int32_t typeId = 1) { return CreateObjectWithNewId<PinHolderNode>(typeId); }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> root;
};
}  // namespace

TEST_F(StagePinBinding, MappingPickListGroupsTheStageByKindAndOffersProjectorsOnlyInLegacyMode)
{
    Actor(ViewportActorType_VideoScreen, "Screen A");
    Actor(ViewportActorType_Projector, "Projector A");
    Actor(ViewportActorType_Model3D, "Model A");
    Actor(ViewportActorType_VideoScreen, "Screen B");
    VXMappingInput pin("Mapping", Node(), 0);
    pin.RebuildPickList();
    // No thrower, no canvas, no fixture: no header for them.
    EXPECT_EQ(Headers(pin.pickList), (std::vector<std::string>{"Screens:", "3D objects:"}));
    // Screen A was added first and Screen B last, with two other kinds between them. Both land in
    // the first group, so objects are gathered by kind whatever the order they were added in.
    ASSERT_EQ(pin.pickList.groups[0].items.size(), 2u);
    EXPECT_EQ(pin.pickList.groups[0].items[1].label, "Screen B");
    Actor(ViewportActorType_Thrower, "Thrower A");
    Actor(ViewportActorType_Fixture, "Fixture A");
    LegacyProjectorMode() = true;
    // The list is a snapshot and has to be rebuilt to show a change. The thrower needs only to
    // exist to get its header, while the projector has been on the stage all along and appears
    // only now that the flag is on.
    pin.RebuildPickList();
    EXPECT_EQ(Headers(pin.pickList),
              (std::vector<std::string>{"Screens:", "Throwers:", "3D objects:", "Projectors:", "Fixtures:"}));
}

TEST_F(StagePinBinding, ViewportObjectPickListTakesTheAcceptedOrTheDefaultTypes)
{
    Actor(ViewportActorType_VideoScreen, "Screen");
    Actor(ViewportActorType_Projector, "Projector");
    Actor(ViewportActorType_Model3D, "Model");
    VFullElementInput pin("Object", Node(), 0);
    // With acceptedTypes left empty the pin falls back to its default types, and these include
    // projectors even though legacy mode is off. "None" comes ahead of the stage objects.
    pin.RebuildPickList();
    // In the scene's order.
    EXPECT_EQ(Labels(pin.pickList), (std::vector<std::string>{"None", "Screen", "Projector", "Model"}));
    // A given list replaces the defaults and is not added to them: the screen and the model go,
    // while "None" stays.
    pin.acceptedTypes = {ViewportActorType_Projector};
    pin.RebuildPickList();
    EXPECT_EQ(Labels(pin.pickList), (std::vector<std::string>{"None", "Projector"}));
}

// A Render texture node whose mapping input names a projector turns legacy mode on; the same
// record in another node does not.
TEST_F(StagePinBinding, ReadingAProjectorIntoARenderTextureMappingSetsLegacyMode)
{
    ViewportActor* projector = Actor(ViewportActorType_Projector, "Projector");
    rapidjson::Document d;
    d.Parse(("{\"Parent\": " + std::to_string(projector->VXId()) + "}").c_str());
    VXMappingInput other("Mapping", Node(1), 0);
    // The type 1 node has to read first. The flag is global, so once the Render texture node had
    // set it, this pin could no longer show that it leaves the flag alone.
    other.ReadData(d);
    EXPECT_EQ(other.reference.current, projector);
    EXPECT_FALSE(LegacyProjectorMode());
    VXMappingInput render("Mapping", Node(kRenderTextureNode), 0);
    render.ReadData(d);
    EXPECT_EQ(render.reference.current, projector);
    EXPECT_TRUE(LegacyProjectorMode());
}

// By key: a Mapping input finds nothing, a Viewport object input finds the object; and a record
// without "Parent" clears the reference.
TEST_F(StagePinBinding, ParentByKeyBindsViewportObjectsButNotMappings)
{
    ViewportActor* screen = Actor(ViewportActorType_VideoScreen, "Screen");
    screen->SetKey("abcdefghijklmnop");
    rapidjson::Document byKey;
    byKey.Parse("{\"Parent\": \"abcdefghijklmnop\"}");
    PinHolderNode* node = Node();
    VXMappingInput mapping("Mapping", node, 0);
    VFullElementInput object("Object", node, 1);
    // Both pins read the same record on the same node, so the different results come from the pin
    // classes alone.
    mapping.ReadData(byKey);
    object.ReadData(byKey);
    EXPECT_EQ(mapping.reference.current, nullptr);
    EXPECT_EQ(object.reference.current, screen);
    EXPECT_EQ(object.PreviewText(), "Screen");

    rapidjson::Document noParent;
    noParent.Parse("{}");
    // The lookup by key left this pin empty, so it is given a reference first; otherwise the null
    // check below would hold without anything being cleared. The object pin still holds the screen
    // from its own read.
    mapping.reference.SetSilently(screen);
    mapping.ReadData(noParent);
    object.ReadData(noParent);
    EXPECT_EQ(mapping.reference.current, nullptr);
    EXPECT_EQ(object.reference.current, nullptr);

    // Written back by number.
    object.reference.SetSilently(screen);
    std::string text;
    JsonWriter w(text);
    object.WriteData(w);
    // The screen still has its key, yet the number is written: the form a reference was read in
    // does not decide the form it is saved in.
    EXPECT_EQ(text, "{\"Parent\": " + std::to_string(screen->VXId()) + "}");
}

TEST_F(StagePinBinding, RemovingAStageObjectDropsItFromInputsAndOutputs)
{
    ViewportActor* screen = Actor(ViewportActorType_VideoScreen, "Screen");
    ViewportActor* other = Actor(ViewportActorType_VideoScreen, "Other");
    PinHolderNode* node = Node();
    VXMappingInput mapping("Mapping", node, 0);
    VFullElementInput object("Object", node, 1);
    VXMappingOutput mappingOut("Out", node);
    VFullElementOutput objectOut("Out", node);
    mapping.reference.SetSilently(screen);
    object.reference.SetSilently(screen);
    mappingOut.AdoptValue(&mapping);
    objectOut.AdoptValue(&object);
    EXPECT_EQ(mappingOut.object, screen);
    EXPECT_EQ(objectOut.WatchText(), "Screen");
    // Adoption only from the matching input class.
    mappingOut.AdoptValue(&object);
    EXPECT_EQ(mappingOut.object, screen);

    EXPECT_FALSE(mapping.OnObjectRemoved(RemovalPayload(other)));
    // The payload keeps the pointer type it was built with. The very same screen passed as a
    // VXObject* is not recognised, so a removal must be announced with a ViewportActor*.
    EXPECT_FALSE(mapping.OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(screen))));
    // Empties the history so that the count of one below belongs to the mapping input alone:
    // dropping its reference leaves exactly one undo entry.
    undo->ClearHistory();
    EXPECT_TRUE(mapping.OnObjectRemoved(RemovalPayload(screen)));
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(object.OnObjectRemoved(RemovalPayload(screen)));
    EXPECT_TRUE(mappingOut.OnObjectRemoved(RemovalPayload(screen)));
    EXPECT_TRUE(objectOut.OnObjectRemoved(RemovalPayload(screen)));
    EXPECT_EQ(mapping.reference.current, nullptr);
    EXPECT_EQ(object.reference.current, nullptr);
    EXPECT_EQ(mappingOut.object, nullptr);
    EXPECT_EQ(objectOut.object, nullptr);
    // The reference is already null, so a repeated announcement finds nothing to drop and answers
    // false.
    EXPECT_FALSE(mapping.OnObjectRemoved(RemovalPayload(screen)));
}

// What a stage input delivers, and a VX Object output adopting it.
TEST_F(StagePinBinding, StageInputsDeliverTheirObjectToVXObjectOutputs)
{
    ViewportActor* screen = Actor(ViewportActorType_VideoScreen, "Screen");
    ViewportActor* model = Actor(ViewportActorType_Model3D, "Model");
    PinHolderNode* node = Node();
    VXMappingInput mapping("Mapping", node, 0);
    mapping.reference.SetSilently(screen);
    EXPECT_EQ(GetInputObject(&mapping), screen);
    VXMappingOutput source("Source", node);
    source.object = model;
    mapping.Connect(&source);
    // An unconnected input delivers its own picked reference, the screen. Once wired, the object
    // of the connected output wins, so the same call now gives the model.
    EXPECT_EQ(GetInputObject(&mapping), model);
    VXObjectOutput out("Out", node);
    out.AdoptValue(&mapping);
    EXPECT_EQ(out.object, model);
}

// A wire dragged out of an object pin narrows the add-node menu by what the pin holds.
TEST_F(StagePinBinding, AWireDraggedFromAnObjectPinNamesItsStageTypeAssetKindOrObjectKind)
{
    ViewportActor* model = Actor(ViewportActorType_Model3D, "Model");
    ViewportActor* fixture = Actor(ViewportActorType_Fixture, "Fixture");
    PinHolderNode* node = Node();
    VFullElementOutput heldOut("Object", node);
    heldOut.object = model;
    VFullElementOutput emptyOut("Nothing", node);
    VFullElementInput pickedIn("Target", node, 0);
    pickedIn.reference.SetSilently(fixture);
    VAssetOutput video("Clip", node);
    video.kind = kVideoAssetKind;
    VAssetInput sound("Sound", node, 1);
    sound.kind = kAudioAssetKind;
    VXObjectOutput layerOut("Layer", node);
    layerOut.kind = VXType_Layer;
    VXObjectOutput anyOut("Anything", node);

    // Each row gives a pin and the filter expected from it. The kind is a stage type, an asset
    // kind or an object kind, depending on the pin data type beside it.
    struct Case
    {
        const char* what;
        VNodeInputOutput* pin;
        int type;
        int kind;  // -1: as the caller left it
    } cases[] = {
        {"viewport object output", &heldOut, PinDataType_ViewportObject, ViewportActorType_Model3D},
        {"empty viewport object output", &emptyOut, PinDataType_ViewportObject, -1},
        {"viewport object input", &pickedIn, PinDataType_ViewportObject, ViewportActorType_Fixture},
        {"asset output", &video, PinDataType_Asset, kVideoAssetKind},
        {"asset input", &sound, PinDataType_Asset, kAudioAssetKind},
        {"VX Object output", &layerOut, PinDataType_VXObject, VXType_Layer},
        {"VX Object output of any kind", &anyOut, PinDataType_VXObject, -1},
    };
    VLayerWindow window;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        window.wireDrag = std::make_shared<VXDummyConnectionFarm>();
        // The drag has one entry with a start pin and no second end, which is a wire still in the
        // air. The filter is read from that start pin.
        window.wireDrag->entries.push_back({c.pin, nullptr, glm::vec2(0.0f)});
        window.wireDrag->menuOpened = true;
        // The -1 is a marker: a pin that holds nothing or names no kind must leave it untouched,
        // as the two -1 rows expect.
        int type = 0, kind = -1;
        bool fromOutput = false;
        window.GetPinFilter(type, fromOutput, kind);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(fromOutput, c.pin->isOutput);
        EXPECT_EQ(kind, c.kind);
    }
    // The entries point at pins that are locals of this test, so the drag is dropped while they
    // are still alive.
    window.wireDrag.reset();
}
