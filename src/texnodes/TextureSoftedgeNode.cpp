/*
 * Draws the soft-edged picture of a texture and hands it on through the output pin. Each frame
 * Update gathers the input, the geometry pins and the object's state, compares them with what the
 * last draw used, and lets the SoftedgeBase held by the window render only when something differs.
 * ChangeMode rebuilds the pins behind "Input", so the code relies on a fixed order: texture input
 * first, "Transparent" last. Bypass and a frame without a run both give the GPU memory back and
 * forget the cached output. The two functions at the end build object, window and node in that
 * order.
 */
#include "texnodes/TextureSoftedgeNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "mapping/SoftedgeBase.h"
#include "mapping/VSoftedgeWindow.h"
#include "texnodes/EditorBackedNodes.h"

#include <rapidjson/document.h>

namespace
{
constexpr const char* kSoftedgeWindowKey = "Setup";
constexpr const char* kObjectKey = "Softedge";
// Ids that make OnPropertyChanged look the pins up again. The constructor sends both; ChangeMode
// sends only this one, because the output pin survives a change of mode.
constexpr int kTextureSoftedgeNodeInputsChanged = 998;
constexpr int kTextureSoftedgeNodeOutputsChanged = 999;
}  // namespace

VTextureSoftedgeNode::VTextureSoftedgeNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VSoftedgeWindow> w)
    : VLayerNode(id, kTextureSoftedgeNodeType, position), window(std::move(w))
{
    // Must be the first input: ChangeMode keeps index 0 and treats everything from index 1 on as
    // belonging to the mode.
    AddInput(PinDataType_Texture, "Input");
    SoftedgeBase* object = Object();
    // Without an object the pins get the Free layout, which is also what OnPropertyChanged expects
    // in that case.
    AddModePins(object ? object->Mode.Value() : SoftedgeMode_Free);
    AddOutput(PinDataType_Texture, "Output");
    // Sent after the pins exist; earlier, the lookup would find them missing and set legacyBuild.
    OnPropertyChanged(kTextureSoftedgeNodeInputsChanged);
    OnPropertyChanged(kTextureSoftedgeNodeOutputsChanged);
    if (object)
    {
        // Both callbacks capture this node, so they must not outlive it; the destructor empties
        // the two lists.
        object->ModeRequested.push_back([this](int32_t mode) { ChangeMode(mode); });
        object->FboCreated.push_back([this] {
            SoftedgeBase* o = Object();
            vramMB = o && o->ResultFbo ? FboMemoryMegabytes(o->ResultFbo.get()) : 0.0f;
        });
    }
    nodeFlags = kEditorBackedNodeFlags | NodeFlag_DynamicPins;
}

VTextureSoftedgeNode::~VTextureSoftedgeNode()
{
    // The window holds the object by raw pointer, so it is touched here only while the master
    // object list still knows it.
    if (SoftedgeBase* object = Object(); object && IsObjectListed(object))
    {
        // The callbacks go before the release and before the window, so that neither step can call
        // back into a node that is being destroyed.
        object->ModeRequested.clear();
        object->FboCreated.clear();
        object->ReleaseGpuResources();
    }
    window.reset();
}

SoftedgeBase* VTextureSoftedgeNode::Object() const { return window ? window->Object : nullptr; }

NodeTextureRef VTextureSoftedgeNode::GetPreviewTexture() const { return outputPin ? outputPin->texture : nullptr; }

// Appends one mode's pins and closes with "Transparent". Counting "Input", Simple mode ends with 7
// inputs (one separator, four widths, one Boolean) and any other mode with 12 (two separators,
// eight corners, one Boolean). TransparentValue finds its pin by being last, so nothing may be
// added after it.
void VTextureSoftedgeNode::AddModePins(int32_t mode)
{
    const size_t first = inputs.size();
    auto group = [&](const char* title, std::initializer_list<const char*> names, int32_t type) {
        auto* separator = static_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, title));
        for (const char* name : names)
        {
            VNodeInput* pin = AddInput(type, name);
            if (separator && pin) separator->AddToGroup(pin);
        }
    };
    if (mode == SoftedgeMode_Simple)
        group("Advanced", {"Left [px]", "Top [px]", "Right [px]", "Bottom [px]"}, PinDataType_Integer);
    else
    {
        group("Inner rectangle",
              {"Inner upper left [px]", "Inner upper right [px]", "Inner bottom left [px]", "Inner bottom right [px]"},
              PinDataType_Resolution);
        group("Outer rectangle",
              {"Outer upper left [px]", "Outer upper right [px]", "Outer bottom left [px]", "Outer bottom right [px]"},
              PinDataType_Resolution);
    }
    // The geometry comes from wires or from the editor; a value field on the pin would only
    // compete with the editor.
    for (size_t i = std::max<size_t>(first, 1); i < inputs.size(); ++i)
        if (inputs[i]) inputs[i]->flags |= PinFlag_NoValue;
    // Added after the loop above, so this pin does not get PinFlag_NoValue and keeps a value of
    // its own.
    AddInput(PinDataType_Boolean, "Transparent");
}

// Stores typed pointers to the pins found by name; a pin of another type gives null. A Find result
// at or past the end of the list means "not found", hence the range tests. This method can set
// legacyBuild but does not clear it; ReadData does that for a Simple object.
void VTextureSoftedgeNode::OnPropertyChanged(int id)
{
    if (id == kTextureSoftedgeNodeInputsChanged)
    {
        const size_t input = FindInput("Input");
        inputPin = input < inputs.size() ? dynamic_cast<VTextureInput*>(inputs[input]) : nullptr;
        // A missing object counts as Free. Simple mode has one group, "Advanced", so the two
        // rectangle groups are not asked for there.
        const bool free = !Object() || Object()->Mode.Value() != SoftedgeMode_Simple;
        if (!inputPin || (free && (FindInput("Inner rectangle") >= inputs.size() || FindInput("Outer rectangle") >= inputs.size())))
            legacyBuild = true;
    }
    else if (id == kTextureSoftedgeNodeOutputsChanged)
    {
        const size_t output = FindOutput("Output");
        outputPin = output < outputs.size() ? dynamic_cast<VTextureOutput*>(outputs[output]) : nullptr;
        if (!outputPin) legacyBuild = true;
    }
}

// Reads the last input by position instead of by name. An empty list, a null entry or a last pin
// of another type counts as not transparent.
bool VTextureSoftedgeNode::TransparentValue() const
{
    if (inputs.empty()) return false;
    const auto* pin = dynamic_cast<const VBooleanInput*>(inputs.back());
    return pin && pin->GetValue();
}

// Reached through the object's ModeRequested list. The order matters: the new mode is stored, the
// old wires and pins are recorded and removed, the new pins are made and recorded, and then the
// pointers are looked up again.
void VTextureSoftedgeNode::ChangeMode(int32_t mode)
{
    SoftedgeBase* object = Object();
    if (!object) return;
    // The mode list offers the mode already shown as well: picking it again must not rebuild
    // the pins, which would cut every wire into them (a node whose pins do not match its mode
    // is still rebuilt).
    const bool simple = mode == SoftedgeMode_Simple;
    // Example: Simple chosen in Simple mode finds "Advanced" and returns. If the object says
    // Simple but the pins are still the two rectangles, "Advanced" is not found and the rebuild
    // goes ahead.
    if (object->Mode.Value() == mode && FindInput(simple ? "Advanced" : "Inner rectangle") < inputs.size()) return;
    // Lives until the function returns, so everything recorded below falls into this one step.
    ScopedUndoStep step("");
    object->Mode.Set(mode, PropFlag_Edit);
    // Read before the old Boolean pin is destroyed; the value is put on the new one further down.
    const bool transparent = TransparentValue();
    // The wires go first, each recorded in this step: undo replays the step backwards, so the
    // pins are back before the wires that are put on them again.
    for (size_t i = inputs.size(); i-- > 1;)
        for (int guard = 0; inputs[i] && inputs[i]->IsConnected() && guard < 1024; ++guard)
            RemoveConnectionOfPin(inputs[i]);
    // Recorded from back to front, so an undo that runs backwards restores the pins in their
    // original order.
    for (size_t i = inputs.size(); i-- > 1;)
        if (inputs[i]) RecordPinEvent(*inputs[i], false);
    // Stops at one entry: the texture input stays, along with its wire.
    while (inputs.size() > 1)
    {
        // The pointer leaves the list before the pin is destroyed, so inputs does not hold a
        // dangling entry.
        VNodeInput* pin = inputs.back();
        // A wire the window did not list goes with the pin.
        inputs.pop_back();
        DestroyPin(pin);
    }
    AddModePins(mode);
    if (auto* pin = dynamic_cast<VBooleanInput*>(inputs.back())) pin->value.SetSilently(transparent);
    for (size_t i = 1; i < inputs.size(); ++i)
        if (inputs[i]) RecordPinEvent(*inputs[i], true);
    // Needs both the new mode and the new pins in place, since the lookup checks one against the
    // other.
    OnPropertyChanged(kTextureSoftedgeNodeInputsChanged);
    OnPinsChanged();
}

// Runs one frame. Bypass and a missing input return early and set mLastCounter to -1, so that the
// old counter is not taken for current when the picture returns. Otherwise every compared value is
// stored while changed collects the differences, and the draw and the output are skipped when
// there are none.
void VTextureSoftedgeNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!outputPin) return;
    SoftedgeBase* object = Object();
    NodeTextureRef input = inputPin && inputPin->IsConnected() ? inputPin->ReadTexture() : nullptr;
    const int32_t counter = inputPin ? inputPin->changeCounter : -1;
    if (Passthrough.Value())
    {
        if (object) object->ReleaseGpuResources();
        vramMB = 0.0f;  // the object raises its signal for a new framebuffer only
        mOutputTexture.reset();
        // The pointer serves only for comparison. Forgetting it together with the texture makes
        // the next draw fetch a texture even if a new framebuffer lands at the same address.
        mOutputFbo = nullptr;
        // The input's own counter goes along, so an unchanged input does not look like a new
        // picture downstream.
        outputPin->SetValueWithCounter(input, counter);
        mLastCounter = -1;
        return;
    }
    // Set before the null test, so an unwired input is cleared from the window too.
    if (window) window->Input = input;
    if (!input || !object)
    {
        // An output that is already empty is left alone, instead of being set again in each idle
        // frame.
        if (outputPin->texture) outputPin->SetValue(nullptr);
        mLastCounter = -1;
        return;
    }
    bool changed = counter != mLastCounter;
    mLastCounter = counter;

    const bool simple = object->Mode.Value() == SoftedgeMode_Simple;
    std::array<bool, 8> connected{};
    // Starts from the last values, so slots without a pin (4 to 7 in Simple mode) keep what they
    // held and do not count as changes.
    std::array<glm::ivec2, 8> values = mLastValues;
    // Counts geometry pins only; separators and the Boolean fail the casts and are skipped. In
    // Free mode inputs 2 to 5 fill slots 0 to 3, and inputs 7 to 10 fill slots 4 to 7. A width
    // such as 40 is stored as (40, 40).
    size_t n = 0;
    for (size_t i = 1; i < inputs.size() && n < 8; ++i)
    {
        VNodeInput* pin = inputs[i];
        glm::ivec2 v(0);
        if (auto* r = simple ? nullptr : dynamic_cast<VXResolutionInput*>(pin))
            v = r->GetValue();
        else if (auto* k = simple ? dynamic_cast<VIntegerInput*>(pin) : nullptr)
            v = glm::ivec2(k->GetValue());
        else
            continue;
        connected[n] = pin->IsConnected();
        if (v != mLastValues[n]) changed = true;
        values[n] = v;
        mLastValues[n] = v;
        ++n;
    }
    const bool transparent = TransparentValue();
    if (transparent != mLastTransparent) changed = true;
    mLastTransparent = transparent;

    if (window)
    {
        window->Input = input;
        window->DrivenByNode = true;
    }
    object->EnsureWarp();
    // What the draw reads beyond the values above: the object's points and settings (the
    // editor may have moved a point), the selection it marks, the picture and the target.
    const std::vector<int32_t> selected = window ? window->Selection.ids : std::vector<int32_t>{};
    // Flattens the state into one list of numbers. The count stands before the ids to mark where
    // they end: ids 2 and 5 with only the first slot wired add 2, 2, 5, 1 and seven zeros.
    auto keyNow = [&] {
        std::vector<float> key;
        object->AppendPictureKey(key);
        key.push_back(static_cast<float>(selected.size()));
        for (int32_t id : selected) key.push_back(static_cast<float>(id));
        for (bool c : connected) key.push_back(c ? 1.0f : 0.0f);
        return key;
    };
    auto idsNow = [&] {
        return std::array<uint64_t, 3>{input->GetId(), input->ContentGeneration(),
                                       object->ResultFbo ? object->ResultFbo->Generation() : 0u};
    };
    // Without a target the draw is certain, and the short circuit spares building the key.
    if (!object->ResultFbo || keyNow() != mLastKey || idsNow() != mLastIds) changed = true;
    if (changed)
    {
        object->Render(input, selected, connected, values, transparent);
        // The texture is fetched again only when the object draws into a different framebuffer.
        if (object->ResultFbo.get() != mOutputFbo)
        {
            mOutputFbo = object->ResultFbo.get();
            mOutputTexture = object->GetResultTexture();
        }
        outputPin->SetValue(mOutputTexture);
        // As drawn: the state after the draw is what the next frame compares with.
        mLastKey = keyNow();
        // If a draw moved the target's generation from 7 to 8, a 7 stored before it would differ
        // in the next frame and force another draw.
        mLastIds = idsNow();
    }
}

// Acts only when Update did not run in this frame. The cached texture, pointer and counter are
// dropped with the object's resources, so the next run draws from scratch.
void VTextureSoftedgeNode::OnFrameEnd()
{
    if (ranThisFrame) return;
    if (SoftedgeBase* object = Object(); object && (object->ResultFbo || object->Warp)) object->ReleaseGpuResources();
    vramMB = 0.0f;
    mOutputTexture.reset();
    mOutputFbo = nullptr;
    mLastCounter = -1;
    if (window)
    {
        window->DrivenByNode = false;
        // The editor lets go of the input's picture too, so that its memory can go as well.
        window->Input.reset();
    }
    if (outputPin && outputPin->texture) outputPin->SetValue(nullptr);
}

// Overridden becomes true when a geometry pin is wired. A wired "Transparent" does not count,
// since it replaces no geometry drawn in the editor.
void VTextureSoftedgeNode::RefreshStatus()
{
    if (!BeginEditorStatus(*this))
    {
        if (window) window->DrivenByNode = false;
        return;
    }
    if (!window) return;
    bool overridden = false;
    for (size_t i = 1; i < inputs.size(); ++i)
        if (inputs[i] && inputs[i]->IsConnected() && !dynamic_cast<VBooleanInput*>(inputs[i])) overridden = true;
    window->Overridden = overridden;
    FinishEditorStatus(*this, *window);
}

void VTextureSoftedgeNode::DrawEditor()
{
    if (window) window->DrawEditor();
}

bool VTextureSoftedgeNode::IsEditorOpen() { return window && window->IsEditorOpen(); }

void VTextureSoftedgeNode::OpenEditor()
{
    if (window) window->OpenEditor();
}

void VTextureSoftedgeNode::DrawNodeUi()
{
    if (window) DrawEditorNodeUi(*this, *window, outputPin);
}

void VTextureSoftedgeNode::WriteData(JsonWriter& writer)
{
    if (!window)
    {
        VLayerNode::WriteData(writer);
        return;
    }
    WriteEditorData(writer, kSoftedgeWindowKey, *window);
}

// Gives the object its stored id and key first, then lets the window read the whole record. A
// missing or unusable "Setup" leaves the node as it is.
void VTextureSoftedgeNode::ReadData(const JsonValue& value)
{
    if (!window || !value.IsObject()) return;
    const JsonValue* setup = FindJsonMember(kSoftedgeWindowKey, value);
    if (!setup || !(setup->IsObject() || setup->IsArray())) return;
    if (const JsonValue* stored = FindJsonMember(kObjectKey, *setup); stored && Object())
    {
        ReaderId rid = ChooseReaderId(*stored);
        // An id the object already has is skipped, as it would be found taken by the object
        // itself. Another id is adopted if it is the pending one or free.
        if (rid.create && rid.id != Object()->VXId() && (rid.id == kPendingObjectId || !IsObjectIdTaken(rid.id)))
            AssignObjectId(Object(), rid.id);
        if (rid.create && rid.key) Object()->SetKey(rid.key);
    }
    window->ReadJson(*setup);
    // The mode may only have arrived with the read above. A Simple object has no rectangle groups
    // to miss, so the mark is taken back.
    if (legacyBuild && Object() && Object()->Mode.Value() == SoftedgeMode_Simple) legacyBuild = false;
}

VLayerNode* MakeTextureSoftedgeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the pins follow the object's mode
    auto* object = CreateObjectWithNewId<SoftedgeBase>();
    auto window = std::make_unique<VSoftedgeWindow>(object);
    VLayerNode* node = CreateObject<VTextureSoftedgeNode>(requestedId, position, std::move(window));
    // Added with OR, so flags set since the constructor ran are kept.
    if (node) node->nodeFlags |= kEditorBackedNodeFlags | NodeFlag_DynamicPins;
    return node;
}

// Returns null here only when the setup is missing. A stored object that is absent, of the wrong
// type or not creatable is replaced by a fresh one, so the node still comes up.
VLayerNode* CreateTextureSoftedgeNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position)
{
    const JsonValue* setup = FindEditorJson(json, kSoftedgeWindowKey);
    if (!setup) return nullptr;
    const JsonValue* stored = FindJsonMember(kObjectKey, *setup);
    VLayerNode* node = CreateEditorNodeAroundWindow<VTextureSoftedgeNode>(requestedId, position, [stored] {
        SoftedgeBase* object = nullptr;
        {
            // Made, not read: the node's own read of its record fills the object.
            ScopedSuppressReadJson suppress;
            if (stored && stored->IsObject()) object = CreateObjectFromJson<SoftedgeBase>(*stored);
            if (!object) object = CreateObjectWithNewId<SoftedgeBase>();
        }
        // The suppression has ended with the block above and does not cover the making of the
        // window.
        return std::make_unique<VSoftedgeWindow>(object);
    });
    if (node) node->nodeFlags |= kEditorBackedNodeFlags | NodeFlag_DynamicPins;
    return node;
}
