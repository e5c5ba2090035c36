// Object-reference variables on a real stage: made by the registered makers with their names,
// curves and 16-bit DMX encoding; the DMX pick by the stage's DMX index lookup (canvases before
// stage objects); the removal of the referenced object inside and outside an undoable delete;
// curve keys that carry a removed object; copies between variables; asset variables for one
// kind and the older VX Object filter.
#include "variables/VariablesTestKit.h"
#include "stage/StageTestKit.h"

#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"
#include "core/object/UpwardClasses.h"
#include "variables/ObjectReferenceVariables.h"
#include "assets/PresenceAssets.h"
#include "assets/VAsset.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "variables/VVariableSubList.h"
#include "graph/pins/PinFactories.h"
#include "logic/VariableTransfer.h"
#include "timeline/editor/ObjectPinSources.h"

#include <algorithm>
#include <array>
#include <functional>

namespace
{
using stagetest::TestObject;

class ObjectReferenceVariableTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        BuildPinDataTypeTable();
        GetVariableDmxInput().Clear();
        variables = std::make_unique<Registrar>();
        variables->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        variables->Run(ControllerRow::GlobalVariables);
        ASSERT_NE(GetGlobalVariableList(), nullptr);
        group = GetGlobalVariableList()->GroupList().front();
    }
    void TearDown() override
    {
        DestroyGlobalVariableList();
        variables.reset();
        GetVariableDmxInput().Clear();
        StageTest::TearDown();
    }
    template <class V>
    V* Variable(int32_t type)
    {
        auto* v = dynamic_cast<V*>(group->CreateVariable(type));
        EXPECT_NE(v, nullptr) << type;
        if (v) group->Vars.items.push_back(v);
        return v;
    }
    // DMX input on, first channel at the offset.
    static void ListenOnDmx(VVariable& v, int32_t offset)
    {
        v.IncludeInDMX.SetSilently(true);
        v.InputSource.SetSilently(InputSource_Dmx);
        v.VarOffset = offset;
    }
    static void Receive(int32_t offset, uint8_t high, uint8_t low)
    {
        std::array<uint8_t, kDmxUniverseSize> universe{};
        universe[static_cast<size_t>(offset)] = high;
        universe[static_cast<size_t>(offset) + 1] = low;
        GetVariableDmxInput().ReceiveUniverse(0, universe);
    }

    std::unique_ptr<Registrar> variables;
    VVariableSubList* group = nullptr;
};

TEST_F(ObjectReferenceVariableTest, TheMakersGiveEachClassItsDefaults)
{
    struct Row
    {
        int32_t type;
        const char* name;
        int channels;
        size_t curves;
    } rows[] = {
        {VariableType_Mapping, "Mapping", 2, 1}, {VariableType_ViewportObject, "Object", 2, 1},
        {VariableType_Canvas, "Canvas", 2, 1},   {VariableType_Device, "Device", 2, 1},
        {VariableType_Asset, "Asset", 2, 1},     {VariableType_VXObject, "Object", 0, 0},
    };
    for (const Row& r : rows)
    {
        VVariable* v = Variable<VVariable>(r.type);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::string(v->Name.Text()).rfind(r.name, 0), 0u) << v->Name.Text();
        EXPECT_EQ(v->DmxChannelCount(), r.channels) << r.name;
        EXPECT_EQ(v->curveSet ? v->curveSet->curves.size() : 0u, r.curves) << r.name << ": a user's new variable gets its curve";
        EXPECT_FALSE(v->HasValue());
    }
    auto* canvasVariable = dynamic_cast<VCanvasVariable*>(group->Variables()[2]);
    ASSERT_NE(canvasVariable, nullptr);
    const float* c = canvasVariable->CurveAt(0)->color;
    EXPECT_EQ(glm::vec3(c[0], c[1], c[2]), glm::vec3(0.0f, 0.8f, 1.0f));
    EXPECT_EQ(static_cast<VXObjectVariable*>(group->Variables()[5])->KindFilter(), kAnyObjectKind);

    VVariable* audio = group->AddAssetVariable(8);
    auto* asset = dynamic_cast<VAssetVariable*>(audio);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(audio->Name.Text(), "Audio");
    EXPECT_EQ(asset->AssetKind(), 8);
    EXPECT_EQ(asset->Pin()->filter, 8);
}

// A 16-bit DMX value selects the object whose DMX index it is: canvases first, then the other
// stage objects; a universe that did not change leaves a manual choice alone.
TEST_F(ObjectReferenceVariableTest, DmxPicksTheObjectOfTheIndex)
{
    TestObject* screen = Add(ViewportActorType_VideoScreen, {0, 0, 0}, "Screen");
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Canvas");
    TestObject* other = Add(ViewportActorType_Primitive, {0, 0, 0}, "Cube");
    screen->DMXIndex.SetSilently(258);
    canvas->DMXIndex.SetSilently(258);
    other->DMXIndex.SetSilently(3);

    struct Row
    {
        int32_t type;
        uint8_t high, low;
        VXObject* expected;
    } rows[] = {
        {VariableType_Mapping, 0x01, 0x02, canvas},         // a canvas beats a stage object of the index
        {VariableType_ViewportObject, 0x01, 0x02, canvas},
        {VariableType_Canvas, 0x01, 0x02, canvas},
        {VariableType_ViewportObject, 0x00, 0x03, other},
        {VariableType_Canvas, 0x00, 0x03, nullptr},          // no canvas holds 3: the reference empties
        {VariableType_Mapping, 0x7F, 0x00, nullptr},
    };
    for (const Row& r : rows)
    {
        VVariable* base = Variable<VVariable>(r.type);
        ListenOnDmx(*base, 20);
        if (auto* canvasVariable = dynamic_cast<VCanvasVariable*>(base)) canvasVariable->SetObject(other, true);
        Receive(20, r.high, r.low);
        base->Update();
        VXObject* picked = nullptr;
        if (auto* m = dynamic_cast<VXMappingVariable*>(base)) picked = m->Object();
        if (auto* f = dynamic_cast<VFullElementVariable*>(base)) picked = f->Object();
        if (auto* c = dynamic_cast<VCanvasVariable*>(base)) picked = c->Object();
        EXPECT_EQ(picked, r.expected) << "type " << r.type << " value " << (r.high * 256 + r.low);
        EXPECT_EQ(base->lastDmxFrame, CurrentVariableFrame());
    }

    // Without a new packet the user's choice stays.
    auto* mapping = Variable<VXMappingVariable>(VariableType_Mapping);
    ListenOnDmx(*mapping, 20);
    Receive(20, 0x01, 0x02);
    mapping->Update();
    ASSERT_EQ(mapping->Object(), canvas);
    mapping->SetObject(screen, false);
    mapping->Update();
    EXPECT_EQ(mapping->Object(), screen);
    Receive(20, 0x01, 0x02);
    mapping->Update();
    EXPECT_EQ(mapping->Object(), canvas);
}

TEST_F(ObjectReferenceVariableTest, AnUndoableRemovalClearsTheReferenceAndUndoRestoresIt)
{
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Canvas");
    auto* v = Variable<VCanvasVariable>(VariableType_Canvas);
    v->SetObject(canvas, true);
    const size_t before = undo->History().size();

    undo->BeginTransaction("Delete");
    NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(canvas)));
    undo->EndTransaction(true);
    EXPECT_EQ(v->Object(), nullptr);
    ASSERT_EQ(undo->History().size(), before + 1) << "the clearing belongs to the removal's entry";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(v->Object(), canvas);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(v->Object(), nullptr);

    // Outside a transaction: cleared without a history entry.
    v->SetObject(canvas, true);
    const size_t entries = undo->History().size();
    EXPECT_TRUE(v->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(canvas))));
    EXPECT_EQ(v->Object(), nullptr);
    EXPECT_EQ(undo->History().size(), entries);
    // Another payload type: nothing.
    v->SetObject(canvas, true);
    EXPECT_FALSE(v->OnObjectRemoved(RemovalPayload(42)));
    EXPECT_EQ(v->Object(), canvas);
}

TEST_F(ObjectReferenceVariableTest, AnObjectOnlyInCurveKeysLeavesTheReferenceAndEmptiesTheKeys)
{
    TestObject* kept = Add(ViewportActorType_VideoScreen, {0, 0, 0}, "Kept");
    TestObject* gone = Add(ViewportActorType_VideoScreen, {0, 0, 0}, "Gone");
    auto* v = Variable<VFullElementVariable>(VariableType_ViewportObject);
    v->SetObject(kept, true);
    V1Curve* curve = v->CurveAt(0);
    ASSERT_NE(curve, nullptr);
    const double key[2] = {0.5, 0.3};
    curve->SetKey(key, gone);
    const double other[2] = {0.8, 0.3};
    curve->SetKey(other, kept);
    EXPECT_TRUE(v->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(gone))));
    EXPECT_EQ(v->Object(), kept);
    int carryingGone = 0, carryingKept = 0;
    for (size_t i = 0; i < curve->KeyCount(); ++i)
    {
        carryingGone += curve->KeyAt(i).object == gone;
        carryingKept += curve->KeyAt(i).object == kept;
    }
    EXPECT_EQ(carryingGone, 0);
    EXPECT_EQ(carryingKept, 1);
}

TEST_F(ObjectReferenceVariableTest, CopiesGoOnlyToTheSameDataType)
{
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Canvas");
    auto* from = Variable<VCanvasVariable>(VariableType_Canvas);
    auto* to = Variable<VCanvasVariable>(VariableType_Canvas);
    auto* asset = Variable<VAssetVariable>(VariableType_Asset);
    from->SetObject(canvas, true);
    EXPECT_TRUE(from->CopyValueTo(to));
    EXPECT_EQ(to->Object(), canvas);
    EXPECT_FALSE(asset->CopyValueTo(to)) << "an asset variable does not copy into a canvas variable";
    EXPECT_EQ(to->Object(), canvas);

    auto* assetTo = Variable<VAssetVariable>(VariableType_Asset);
    const int32_t version = assetTo->Pin()->version;
    EXPECT_TRUE(asset->CopyValueTo(assetTo));
    EXPECT_NE(assetTo->Pin()->version, version) << "an asset copy moves the counters on";
}

TEST_F(ObjectReferenceVariableTest, AVXObjectVariableReadsTheOlderSectionFilter)
{
    auto* v = Variable<VXObjectVariable>(VariableType_VXObject);
    rapidjson::Document d;
    d.Parse(R"({"SrcData": {"Filter": 4, "Local": false}})");
    v->ReadData(d);
    EXPECT_EQ(v->KindFilter(), 31);
    d.Parse(R"({"SrcData": {"Parent": 4000000, "Filter": 19}})");
    v->ReadData(d);
    EXPECT_EQ(v->Object(), nullptr) << "a reference to an object not loaded yet waits";
    v->Update();
    EXPECT_EQ(v->Object(), nullptr);
}

// A VX Object variable can come to hold a canvas or a stage object (a stored "Parent" names any
// object, and a canvas or stage-object wire hands its object on); the removal of that object
// must clear it like the removal of a timeline part, or the variable would keep a freed object.
TEST_F(ObjectReferenceVariableTest, AVXObjectVariableLetsGoOfAnyRemovedObjectItHolds)
{
    // The timeline manager's start-up tells the pins which object a typed removal announces.
    BindObjectPinSources();
    for (int32_t actorType : {ViewportActorType_Canvas, ViewportActorType_VideoScreen})
    {
        TestObject* held = Add(actorType, {0, 0, 0}, "Held");
        auto* v = Variable<VXObjectVariable>(VariableType_VXObject);
        rapidjson::Document d;
        const std::string json = R"({"SrcData": {"Parent": )" + std::to_string(held->VXId()) + R"(, "Filter": 50}})";
        d.Parse(json.c_str());
        v->ReadData(d);
        ASSERT_EQ(v->Object(), held) << actorType;
        NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(held)));
        EXPECT_EQ(v->Object(), nullptr) << "actor type " << actorType;
    }
    UnbindObjectPinSources();
}
}  // namespace

namespace
{
// A node that holds the pins variables are made from.
class PinNode : public VLayerNode
{
public:
    explicit PinNode(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f)) {}
};

// The pins of a node follow the same rule as the variable: a VX Object input or output that
// holds a stage object lets go of it when the stage object is removed.
TEST_F(ObjectReferenceVariableTest, ANodesVXObjectPinsLetGoOfARemovedStageObject)
{
    BindObjectPinSources();
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Canvas");
    PinNode* node = CreateObjectWithNewId<PinNode>();
    auto* in = dynamic_cast<VXObjectInput*>(node->AddInput(PinDataType_VXObject, "Object"));
    auto* out = dynamic_cast<VXObjectOutput*>(node->AddOutput(PinDataType_VXObject, "Object"));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    in->reference.SetSilently(canvas);
    out->object = canvas;
    node->NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(canvas)));
    EXPECT_EQ(in->reference.current, nullptr);
    EXPECT_EQ(out->object, nullptr);
    RemoveObject(node);
    UnbindObjectPinSources();
}

TEST_F(ObjectReferenceVariableTest, VariablesTakeValueAndSettingsFromANodesPin)
{
    TestObject* screen = Add(ViewportActorType_VideoScreen, {0, 0, 0}, "Screen");
    PinNode* node = CreateObjectWithNewId<PinNode>();
    auto* objectPin = dynamic_cast<VFullElementInput*>(node->AddInput(VariableType_ViewportObject, "Object"));
    ASSERT_NE(objectPin, nullptr);
    objectPin->reference.SetSilently(screen);
    objectPin->acceptedTypes = {1, 4};
    auto* v = Variable<VFullElementVariable>(VariableType_ViewportObject);
    const size_t entries = undo->History().size();
    EXPECT_TRUE(v->SetFromInput(objectPin, false));
    EXPECT_EQ(v->Object(), screen);
    EXPECT_EQ(v->Pin()->acceptedTypes, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(undo->History().size(), entries + 1) << "not silent: an undoable edit";
    EXPECT_FALSE(Variable<VCanvasVariable>(VariableType_Canvas)->SetFromInput(objectPin, true))
        << "another data type is refused";

    auto* assetPin = dynamic_cast<VAssetInput*>(node->AddInput(VariableType_Asset, "Asset"));
    ASSERT_NE(assetPin, nullptr);
    assetPin->kind = 8;
    assetPin->filter = 8;
    auto* asset = Variable<VAssetVariable>(VariableType_Asset);
    const int32_t version = asset->Pin()->version;
    EXPECT_TRUE(asset->SetFromInput(assetPin, true));
    EXPECT_EQ(asset->AssetKind(), 8);
    EXPECT_EQ(asset->Pin()->filter, 8);
    EXPECT_EQ(asset->GetTypeName(), "Audio");
    EXPECT_NE(asset->Pin()->version, version);

    // A VX Object pin wired to an output that carries no object gives an empty reference.
    auto* objectInput = dynamic_cast<VXObjectInput*>(node->AddInput(VariableType_VXObject, "Target"));
    ASSERT_NE(objectInput, nullptr);
    objectInput->reference.SetSilently(screen);
    objectInput->kindFilter.SetSilently(29);
    VNodeOutput* number = node->AddOutput(1, "n");
    objectInput->Connect(number);
    auto* target = Variable<VXObjectVariable>(VariableType_VXObject);
    EXPECT_TRUE(target->SetFromInput(objectInput, true));
    EXPECT_EQ(target->Object(), nullptr);
    EXPECT_EQ(target->KindFilter(), 29);
    objectInput->Disconnect(number);
}
}  // namespace

namespace
{
// A device that only is one: what a Device reference carries.
class PlainDevice : public VDeviceNode
{
public:
    PlainDevice(uint32_t id, int32_t type, const glm::vec2& position) : VDeviceNode(id, type, position) {}
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
};

// A getter of one variable wired to a setter of another, as a node program copies a reference:
// the getter's output carries the referenced object, the setter stores what its input delivers.
TEST_F(ObjectReferenceVariableTest, ReferenceNodesCarryTheObjectFromOneVariableToAnother)
{
    TestObject* screen = Add(ViewportActorType_VideoScreen, {0, 0, 0}, "Screen");
    TestObject* cube = Add(ViewportActorType_Primitive, {0, 0, 0}, "Cube");
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Canvas");
    TestObject* second = Add(ViewportActorType_Canvas, {0, 0, 0}, "Second canvas");
    // Devices are known to the object model as the devices' library makes them known.
    const vartest::UpwardCastsBound<VDeviceNode> deviceCasts;
    auto* receiver = CreateObjectWithNewId<PlainDevice>(DeviceType_OscReceiver, glm::vec2(0.0f));
    auto* otherDevice = CreateObjectWithNewId<PlainDevice>(DeviceType_OscReceiver, glm::vec2(0.0f));
    PinNode* node = CreateObjectWithNewId<PinNode>();
    const auto carry = [&](int32_t type, VVariable* from, VVariable* to) {
        std::unique_ptr<VNodeOutput> out = CreateOutputPin(type, "Get", node);
        std::unique_ptr<VNodeInput> in = CreateInputPin(type, "Set", node, 7);
        // A setter's asset input stands for its variable's kind, as the reference node makes it.
        if (auto* asset = dynamic_cast<VAssetInput*>(in.get()))
            if (auto* target = dynamic_cast<VAssetVariable*>(to)) asset->kind = target->AssetKind();
        EXPECT_TRUE(CopyVariableToOutput(out.get(), from));
        in->Connect(out.get());
        EXPECT_TRUE(CopyInputToVariable(in.get(), to));
        in->Disconnect(out.get());
        return static_cast<VObjectReferenceOutputBase*>(out.get())->HeldObject();
    };
    struct Row
    {
        const char* what;
        int32_t type;
        VXObject* held;
        VXObject* before;
    } rows[] = {
        {"Viewport object", VariableType_ViewportObject, screen, cube},
        {"Canvas", VariableType_Canvas, canvas, second},
        {"Mapping", VariableType_Mapping, screen, canvas},
        {"Device", VariableType_Device, receiver, otherDevice},
        {"Device emptied", VariableType_Device, nullptr, receiver},
        {"Viewport object emptied", VariableType_ViewportObject, nullptr, cube},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        VVariable* from = group->CreateVariable(row.type);
        VVariable* to = group->CreateVariable(row.type);
        ASSERT_TRUE(from && to);
        const auto set = [&](VVariable* v, VXObject* o) {
            if (auto* a = dynamic_cast<VFullElementVariable*>(v)) a->SetObject(o, true);
            if (auto* a = dynamic_cast<VCanvasVariable*>(v)) a->SetObject(o, true);
            if (auto* a = dynamic_cast<VXMappingVariable*>(v)) a->SetObject(o, true);
            if (auto* a = dynamic_cast<VDeviceVariable*>(v)) a->SetObject(o, true);
        };
        set(from, row.held);
        set(to, row.before);
        const size_t entries = undo->History().size();
        EXPECT_EQ(carry(row.type, from, to), row.held);
        // A device pin is read as a device, the other kinds as objects.
        const VXObject* stored = row.type == VariableType_Device
                                     ? ObjectCaster<VDeviceNode>::ToObject(GetInputDevice(to->GetInput()))
                                     : GetInputObject(to->GetInput());
        EXPECT_EQ(stored, row.held);
        EXPECT_EQ(undo->History().size(), entries) << "a setter writes silently";
    }

    // An asset getter delivers only an asset of its own kind (or any kind when it has none).
    auto* clip = Variable<VAssetVariable>(VariableType_Asset);
    clip->SetAssetKind(2);
    clip->SetAsset(cube, true);
    auto* target = Variable<VAssetVariable>(VariableType_Asset);
    target->SetAssetKind(2);
    EXPECT_EQ(carry(VariableType_Asset, clip, target), cube);
    EXPECT_EQ(target->Asset(), cube);
    auto audio = CreateOutputPin(VariableType_Asset, "Get", node);
    static_cast<VAssetOutput*>(audio.get())->kind = 8;
    EXPECT_TRUE(CopyVariableToOutput(audio.get(), clip));
    EXPECT_EQ(static_cast<VAssetOutput*>(audio.get())->object, nullptr);
    EXPECT_EQ(static_cast<VAssetOutput*>(audio.get())->kind, 8);
    // An output of no kind takes the variable's kind with its asset.
    auto anyKind = CreateOutputPin(VariableType_Asset, "Get", node);
    EXPECT_TRUE(CopyVariableToOutput(anyKind.get(), clip));
    EXPECT_EQ(static_cast<VAssetOutput*>(anyKind.get())->object, cube);
    EXPECT_EQ(static_cast<VAssetOutput*>(anyKind.get())->kind, 2);
    EXPECT_EQ(static_cast<VAssetOutput*>(anyKind.get())->version, clip->Pin()->version);
    // A setter stores only an asset of the variable's own kind: a video setter leaves an audio
    // variable, its asset and its counters as they were.
    struct KindRow
    {
        const char* what;
        int32_t inputKind, variableKind;
        bool stored;
    } kindRows[] = {
        {"video into video", 2, 2, true},
        {"video into audio", 2, 8, false},
        {"audio into video", 8, 2, false},
        {"no kind into audio", 0, 8, false},
    };
    for (const KindRow& row : kindRows)
    {
        SCOPED_TRACE(row.what);
        auto* held = Variable<VAssetVariable>(VariableType_Asset);
        held->SetAssetKind(row.variableKind);
        held->SetAsset(screen, true);
        const int32_t version = held->Pin()->version, changes = held->Pin()->changeCount;
        std::unique_ptr<VNodeInput> in = CreateInputPin(VariableType_Asset, "Set", node, 7);
        auto* pin = static_cast<VAssetInput*>(in.get());
        pin->kind = row.inputKind;
        pin->reference.SetSilently(cube);
        EXPECT_TRUE(CopyInputToVariable(in.get(), held));
        EXPECT_EQ(held->Asset(), row.stored ? static_cast<VXObject*>(cube) : static_cast<VXObject*>(screen));
        EXPECT_EQ(held->Pin()->version != version, row.stored);
        EXPECT_EQ(held->Pin()->changeCount != changes, row.stored);
    }

    // A VX Object getter carries the object and the variable's kind filter; a setter stores
    // the object and keeps its own filter.
    auto* cue = Variable<VXObjectVariable>(VariableType_VXObject);
    cue->Pin()->kindFilter.SetSilently(29);
    cue->Pin()->reference.SetSilently(screen);
    auto* next = Variable<VXObjectVariable>(VariableType_VXObject);
    next->Pin()->kindFilter.SetSilently(31);
    auto out = CreateOutputPin(VariableType_VXObject, "Get", node);
    EXPECT_TRUE(CopyVariableToOutput(out.get(), cue));
    EXPECT_EQ(static_cast<VXObjectOutput*>(out.get())->object, screen);
    EXPECT_EQ(static_cast<VXObjectOutput*>(out.get())->kind, 29);
    EXPECT_EQ(carry(VariableType_VXObject, cue, next), screen);
    EXPECT_EQ(next->Object(), screen);
    EXPECT_EQ(next->KindFilter(), 31);
}
}  // namespace

namespace
{
// "Add variable:" > "VX Object" > "Section": one undo step whose redo brings the filter back.
TEST_F(ObjectReferenceVariableTest, AVXObjectVariableAddedForAKindKeepsItThroughUndoAndRedo)
{
    VVariableList* list = GetGlobalVariableList();
    VVariable* v = list->AddVariableOfType(group, VariableType_VXObject, 31);
    auto* object = dynamic_cast<VXObjectVariable*>(v);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->KindFilter(), 31);
    const uint32_t id = v->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    auto* back = dynamic_cast<VXObjectVariable*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->KindFilter(), 31);
}
}  // namespace

namespace
{
// The global list written and read again: each variable comes back with its reference (a
// canvas found at once, a VX Object filter), its name and its curve.
TEST_F(ObjectReferenceVariableTest, TheGlobalListKeepsTheReferencesThroughItsRecord)
{
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Canvas");
    auto* canvasVariable = Variable<VCanvasVariable>(VariableType_Canvas);
    canvasVariable->SetObject(canvas, true);
    canvasVariable->Name.SetText("Target");
    auto* object = Variable<VXObjectVariable>(VariableType_VXObject);
    object->Pin()->kindFilter.SetSilently(29);
    Variable<VAssetVariable>(VariableType_Asset)->SetAssetKind(8);

    std::string text;
    {
        JsonWriter w(text);
        WriteGlobalVariablesSection(w, false);
    }
    rapidjson::Document d;
    d.Parse(text.c_str());
    ASSERT_FALSE(d.HasParseError()) << text;
    // The variables leave and come back from the record.
    for (VVariable* v : std::vector<VVariable*>(group->Variables())) NotifyObjectRemoved(RemovalPayload(v));
    ASSERT_TRUE(group->Variables().empty());
    ReadGlobalVariablesSection(d);
    VVariableSubList* read = GetGlobalVariableList()->GroupList().front();
    ASSERT_EQ(read->Variables().size(), 3u) << text;
    auto* canvasBack = dynamic_cast<VCanvasVariable*>(read->Variables()[0]);
    ASSERT_NE(canvasBack, nullptr);
    EXPECT_STREQ(canvasBack->Name.Text(), "Target");
    EXPECT_EQ(canvasBack->Object(), canvas);
    EXPECT_EQ(canvasBack->DmxChannelCount(), 2);
    auto* objectBack = dynamic_cast<VXObjectVariable*>(read->Variables()[1]);
    ASSERT_NE(objectBack, nullptr);
    EXPECT_EQ(objectBack->KindFilter(), 29);
    auto* assetBack = dynamic_cast<VAssetVariable*>(read->Variables()[2]);
    ASSERT_NE(assetBack, nullptr);
    EXPECT_EQ(assetBack->Pin()->filter, 8);
    EXPECT_EQ(assetBack->AssetKind(), 8);
}
}  // namespace

namespace
{
// An asset that a machine's live edit, an undo or a redo puts into an asset variable moves both
// of its input's change counters on, as a pick does, so the nodes that read it load the asset.
TEST_F(ObjectReferenceVariableTest, AnAssetPutInByAMachineOrARecordIsNoticedAsANewAsset)
{
    TestObject* first = Add(ViewportActorType_Primitive, {0, 0, 0}, "First");
    TestObject* second = Add(ViewportActorType_Primitive, {0, 0, 0}, "Second");
    auto* clip = Variable<VAssetVariable>(VariableType_Asset);
    ASSERT_NE(clip, nullptr);
    clip->SetAsset(first, true);
    const std::string object = std::to_string(clip->VXId());
    const std::string prop = std::to_string(clip->Pin()->reference.PropertyId);
    const std::string change = "{\"Prev\": " + std::to_string(first->VXId()) + ", \"Current\": " +
                               std::to_string(second->VXId()) + "}";
    const std::string record = "{\"UndoRedo\": [{\"Stage\": 0, \"Event\": 6, \"ObjectId\": " + object +
                               ", \"PropId\": " + prop + ", \"Data\": " + change + "}]}";
    struct Case
    {
        const char* name;
        std::function<bool()> apply;
        VXObject* asset;
    };
    const Case cases[] = {
        {"a machine's live edit",
         [&] {
             return ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + object + ", \"PropId\": " + prop +
                                          ", \"Data\": " + change + "}]}");
         },
         second},
        {"the record undone", [&] { return ApplyUndoRecord(record, true); }, first},
        {"the record redone", [&] { return ApplyUndoRecord(record, false); }, second},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t changeCount = clip->Pin()->changeCount;
        const int32_t version = clip->Pin()->version;
        ASSERT_TRUE(c.apply());
        EXPECT_EQ(clip->Asset(), c.asset);
        EXPECT_EQ(clip->Pin()->changeCount, NextChangeCounter(changeCount));
        EXPECT_EQ(clip->Pin()->version, NextChangeCounter(version));
    }
    // The counters wrap from 255 to 0.
    clip->Pin()->changeCount = 255;
    clip->Pin()->version = 255;
    ASSERT_TRUE(ApplyUndoRecord(record, true));
    EXPECT_EQ(clip->Pin()->changeCount, 0);
    EXPECT_EQ(clip->Pin()->version, 0);
}
}  // namespace

namespace
{
// A global VX Object variable is read before the timelines and video outputs it may name (the
// staged load reads "Global.Variables" first): the frames of the load keep its id waiting, the
// end of the load binds it, and the project saved then names the object again. An id whose
// object never came is let go then, so an object made later under that id is not taken.
TEST_F(ObjectReferenceVariableTest, AGlobalVXObjectVariableReadBeforeItsObjectTakesItAtTheLoadsEnd)
{
    constexpr uint32_t kLaterId = 987654, kNeverId = 987655;
    ASSERT_EQ(FindObjectById(kLaterId), nullptr);
    auto* named = Variable<VXObjectVariable>(VariableType_VXObject);
    auto* missing = Variable<VXObjectVariable>(VariableType_VXObject);
    for (auto [v, id] : {std::pair{named, kLaterId}, std::pair{missing, kNeverId}})
    {
        rapidjson::Document d;
        d.Parse((R"({"SrcData": {"Parent": )" + std::to_string(id) + R"(, "Filter": 50}})").c_str());
        v->ReadData(d);
        EXPECT_EQ(v->Object(), nullptr);  // not there yet
    }
    // Frames of the load before the object is read: one with the desk stepping the globals
    // whole, one without.
    named->Update();
    missing->Update();
    variables->Run(UpdateRow::VariablesAndLayers);

    auto* later = CreateObject<TestObject>(kLaterId, glm::vec3(0.0f), ViewportActorType_NullObject);
    ASSERT_EQ(later->VXId(), kLaterId);
    root->AddActor(later);
    std::vector<Registrar::StageEntry> stages = variables->LoadStages();
    std::stable_sort(stages.begin(), stages.end(), [](const auto& a, const auto& b) { return a.stage < b.stage; });
    rapidjson::Document document;
    document.SetObject();
    for (const Registrar::StageEntry& stage : stages)
        if (stage.work) stage.work(document);
    EXPECT_EQ(named->Object(), later);
    EXPECT_EQ(missing->Object(), nullptr);

    std::string text;
    {
        JsonWriter w(text);
        WriteGlobalVariablesSection(w, false);
    }
    EXPECT_NE(text.find("\"Parent\": 987654"), std::string::npos) << text;

    auto* stranger = CreateObject<TestObject>(kNeverId, glm::vec3(0.0f), ViewportActorType_NullObject);
    root->AddActor(stranger);
    missing->Update();
    EXPECT_EQ(missing->Object(), nullptr);
}

// A list of its own (as a layer's) whose VX Object variable is stepped every frame: a frame
// before its object is read keeps the id waiting, a later one binds it; the load's end lets go
// of one whose object never came.
TEST_F(ObjectReferenceVariableTest, AVXObjectVariableSteppedBeforeItsObjectIsReadTakesItLater)
{
    constexpr uint32_t kOutputId = 987660, kNeverId = 987661;
    VVariableList* own = CreateObject<VVariableList>(7900, VariableListOwner{}, false);
    VVariableSubList* ownGroup = own->CreateSubList("Custom");
    auto* named = dynamic_cast<VXObjectVariable*>(own->AddVariableOfType(ownGroup, VariableType_VXObject));
    auto* missing = dynamic_cast<VXObjectVariable*>(own->AddVariableOfType(ownGroup, VariableType_VXObject));
    ASSERT_TRUE(named && missing);
    for (auto [v, id] : {std::pair{named, kOutputId}, std::pair{missing, kNeverId}})
    {
        rapidjson::Document d;
        d.Parse((R"({"SrcData": {"Parent": )" + std::to_string(id) + R"(, "Filter": 50}})").c_str());
        v->ReadData(d);
    }
    own->StepVariables(true);  // the frame of the load that reads the list
    EXPECT_EQ(named->Object(), nullptr);
    auto* output = CreateObject<TestObject>(kOutputId, glm::vec3(0.0f), ViewportActorType_NullObject);
    root->AddActor(output);
    own->StepVariables(true);
    EXPECT_EQ(named->Object(), output);

    for (const Registrar::StageEntry& stage : variables->LoadStages())
        if (stage.work) stage.work(rapidjson::Document().SetObject());
    auto* stranger = CreateObject<TestObject>(kNeverId, glm::vec3(0.0f), ViewportActorType_NullObject);
    root->AddActor(stranger);
    own->StepVariables(true);
    EXPECT_EQ(missing->Object(), nullptr);
    EXPECT_EQ(named->Object(), output);
    RemoveObject(own);
}
}  // namespace

namespace
{
// An Asset variable driven by DMX takes the asset whose index the value names, of its own kind
// when it has one (the project's assets before the repository's), and moves both change
// counters on so that its readers load it; a value no asset holds empties it.
TEST_F(ObjectReferenceVariableTest, DmxPicksTheAssetOfTheIndexAndItsKind)
{
    const auto asset = [&](SceneListProperty<VAsset>& list, int32_t kind, int32_t index) {
        VAsset* a = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path(), kind);
        a->Type = kind;
        a->DMXIndex.SetSilently(index);
        list.items.push_back(a);
        return a;
    };
    VAsset* repositoryVideo = asset(root->RepositoryAssets, AssetKind_Video, 260);
    VAsset* projectModel = asset(root->DispersedAssets, AssetKind_Batch, 260);
    VAsset* projectAudio = asset(root->DispersedAssets, AssetKind_Audio, 7);
    struct Row
    {
        const char* what;
        int32_t kind;
        uint8_t high, low;
        VXObject* expected;
    } rows[] = {
        {"a video variable skips the project's model of the index", AssetKind_Video, 0x01, 0x04, repositoryVideo},
        {"a variable of any kind takes the project's first", 0, 0x01, 0x04, projectModel},
        {"an audio variable", AssetKind_Audio, 0x00, 0x07, projectAudio},
        {"no audio asset holds 260", AssetKind_Audio, 0x01, 0x04, nullptr},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        auto* v = Variable<VAssetVariable>(VariableType_Asset);
        v->SetAssetKind(r.kind);
        v->SetAsset(repositoryVideo, true);
        ListenOnDmx(*v, 40);
        const int32_t version = v->Pin()->version, changes = v->Pin()->changeCount;
        Receive(40, r.high, r.low);
        v->Update();
        EXPECT_EQ(v->Asset(), r.expected);
        EXPECT_EQ(v->Pin()->version, NextChangeCounter(version));
        EXPECT_EQ(v->Pin()->changeCount, NextChangeCounter(changes));
        EXPECT_EQ(v->lastDmxFrame, CurrentVariableFrame());
    }
    for (VAsset* a : {repositoryVideo, projectModel, projectAudio}) RemoveObject(a);
    root->RepositoryAssets.items.clear();
    root->DispersedAssets.items.clear();
}
// A node's Device input made into a variable hands over its device, its own or the one its wire
// brings, and a key recorded on the variable's curve carries the device the variable shows.
TEST_F(ObjectReferenceVariableTest, ADeviceVariableTakesTheDeviceOfANodesPinAndKeysIt)
{
    const vartest::UpwardCastsBound<VDeviceNode> deviceCasts;
    auto* own = CreateObjectWithNewId<PlainDevice>(DeviceType_OscReceiver, glm::vec2(0.0f));
    auto* wired = CreateObjectWithNewId<PlainDevice>(DeviceType_OscReceiver, glm::vec2(0.0f));
    PinNode* node = CreateObjectWithNewId<PinNode>();
    auto* pin = dynamic_cast<VDeviceInput*>(node->AddInput(VariableType_Device, "Device"));
    ASSERT_NE(pin, nullptr);
    pin->reference.SetSilently(own);
    pin->acceptedDeviceTypes = {DeviceType_OscReceiver};

    auto* v = Variable<VDeviceVariable>(VariableType_Device);
    EXPECT_TRUE(v->SetFromInput(pin, true));
    EXPECT_EQ(v->Object(), static_cast<VXObject*>(own)) << "the pin's own device";
    EXPECT_EQ(v->Pin()->acceptedDeviceTypes, (std::vector<int32_t>{DeviceType_OscReceiver}));

    auto* out = dynamic_cast<VDeviceOutput*>(node->AddOutput(VariableType_Device, "Out"));
    ASSERT_NE(out, nullptr);
    out->object = wired;
    pin->Connect(out);
    EXPECT_TRUE(v->SetFromInput(pin, true));
    EXPECT_EQ(v->Object(), static_cast<VXObject*>(wired)) << "the wired output's device";
    pin->Disconnect(out);

    V1Curve* curve = v->CurveAt(0);
    ASSERT_NE(curve, nullptr);
    v->RecordCurveKey(0.25);
    bool keyed = false;
    for (size_t i = 0; i < curve->KeyCount(); ++i) keyed = keyed || curve->KeyAt(i).object == static_cast<VXObject*>(wired);
    EXPECT_TRUE(keyed) << "the recorded key carries the variable's device";
}
}  // namespace
