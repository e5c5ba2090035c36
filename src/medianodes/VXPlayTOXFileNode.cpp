/*
 * Runs a TouchDesigner component inside a layer node and turns its links into the node's own pins.
 * RefreshStatus follows the Asset input and moves a load on by one step per frame. Once the player
 * reports the component loaded, BuildFromLinks reads its links and, where the pins do not match,
 * rebuilds those after the first two inputs. Update then pushes pin values into the component,
 * pulls results back and copies its textures into framebuffers the node owns. Pins and links are
 * paired by name, textures by their position among the texture links. loadStep and rebuildPins
 * together tell who still has to take down the busy message.
 */
#include "medianodes/VXPlayTOXFileNode.h"

#include "assets/AssetHooks.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "medianodes/MediaNodeHooks.h"
#include "texnodes/EditorBackedNodes.h"
#include "texnodes/PatternGeneratorNodes.h"

#include <epoxy/gl.h>

#include <algorithm>

using namespace vxte;

namespace
{
constexpr const char* kLogCategory = "TouchDesigner component";
// The property id on which the node looks its fixed pins up again; the constructor raises it
// itself after adding them.
constexpr int kInputsChangedId = 998;

// Control frames of the cluster around a component's load: busy as it starts, ready once done.
constexpr uint8_t kLoadStartsFrame = kMediaSyncFrameBusy;
constexpr uint8_t kLoadEndsFrame = kMediaSyncFrameReady;

std::string PathText(const std::filesystem::path& path) { return path.string(); }

// Two paths name one file when their roots and elements agree, whichever separator and
// however many in a row.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Works on the text alone, without asking the file system: "C:\shows\\a.tox" and
    // "C:/shows/a.tox" both become "C:/shows/a.tox". Relative paths are not resolved and upper and
    // lower case stay different. A leading "//" shrinks to "/" as well, on both sides alike. Two
    // empty paths count as the same, which RefreshStatus relies on when there is no asset.
    auto normalised = [](const std::filesystem::path& p) {
        std::string text = p.generic_string();
        std::replace(text.begin(), text.end(), '\\', '/');
        std::string out;
        for (char c : text)
            if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
        return std::filesystem::path(out);
    };
    const std::filesystem::path x = normalised(a), y = normalised(b);
    if (x.root_name() != y.root_name()) return false;
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Counts the wires through the concrete pin class, since an input and an output each keep their
// own list. RebuildPins compares the count before and after a removal to see whether it had an
// effect.
size_t WireCount(const VNodeInputOutput& pin)
{
    if (const auto* input = dynamic_cast<const VNodeInput*>(&pin)) return input->connections.size();
    if (const auto* output = dynamic_cast<const VNodeOutput*>(&pin)) return output->connections.size();
    return 0;
}

bool IsTextureOrGroup(int32_t type) { return type == PinDataType_Texture || type == PinDataType_GroupName; }
}  // namespace

VXPlayTOXFileNode::VXPlayTOXFileNode(uint32_t id, const glm::vec2& position, bool standardPins)
    : VLayerNode(id, kPlayToxNodeType, position), player(std::make_shared<TOXPlayer>())
{
    // Without the standard pins assetPin and renderPin are not looked up here; that waits for a
    // later OnPropertyChanged with id 998.
    if (standardPins)
    {
        AddInput(PinDataType_Asset, "Asset");
        if (VNodeInput* pin = AddInput(PinDataType_Integer, "Render"))
            if (auto* render = dynamic_cast<VIntegerInput*>(pin))
            {
                render->SetEnumerator(-1);
                // The position of a label is the value Update compares its frame counter with: 0
                // draws every frame, 3 every 4th. The limits below must therefore span exactly the
                // labels, 0 to 3 for four of them.
                render->labels.SetSilently({"Every frame", "Every 2nd frame", "Every 3rd frame", "Every 4th frame"});
                render->mode.SetSilently(1);
                render->minimum.SetSilently(0);
                render->maximum.SetSilently(3);
                render->value.SetSilently(0);
            }
        OnPropertyChanged(kInputsChangedId);
    }
    nodeFlags |= NodeFlag_BypassIcon | NodeFlag_PreviewIcon | NodeFlag_DynamicPins;
}

VXPlayTOXFileNode::~VXPlayTOXFileNode()
{
    // The load is ended while the hooks can still be told, so that no busy message outlives the
    // node. The instance is let go next, while the player still exists, and the player itself goes
    // last. The GL names below need a current context when they are deleted.
    EndLoadInProgress();
    Unload();
    outputRecords.clear();
    recordTextures.clear();
    previewTexture.reset();
    if (copyProgram) glDeleteProgram(copyProgram);
    if (quadBuffer) glDeleteBuffers(1, &quadBuffer);
    if (quadArray) glDeleteVertexArrays(1, &quadArray);
    player.reset();
}

void VXPlayTOXFileNode::OnPropertyChanged(int id)
{
    if (id != kInputsChangedId) return;
    const size_t asset = FindInput("Asset");
    const size_t render = FindInput("Render");
    // An index outside the list means the pin was not found. Either pointer may stay null
    // afterwards, and the code copes: without assetPin there is no path to load, without renderPin
    // the node draws every frame.
    assetPin = asset < inputs.size() ? dynamic_cast<VAssetInput*>(inputs[asset]) : nullptr;
    renderPin = render < inputs.size() ? dynamic_cast<VIntegerInput*>(inputs[render]) : nullptr;
    if (assetPin)
    {
        assetPin->filter = AssetKind_Tox;
        assetPin->kind = AssetKind_Tox;
    }
    if (!assetPin || !renderPin) legacyBuild = true;
}

// ---- loading -----------------------------------------------------------------------------------

int32_t VXPlayTOXFileNode::AssetCounter() const { return assetPin ? assetPin->SourceVersion() : -1; }

void VXPlayTOXFileNode::EndLoadInProgress()
{
    // A load that will run no further step (the node goes, is bypassed or has no source left):
    // its busy message, up from the announcing step until the finishing step or until the pins
    // are built, comes down, and the cluster hears that the load it was told of has ended.
    if (loadStep >= 2 || rebuildPins)
        if (const auto& pop = GetAssetHooks().popBusyMessage) pop();
    if (loadStep >= 2) SendControlFrame(kLoadEndsFrame);
    loadStep = 0;
    rebuildPins = false;
}

void VXPlayTOXFileNode::Unload()
{
    if (player && player->Instance()) player->ReleaseInstance();
    // An empty loadedPath is what brings a reload about: the next RefreshStatus finds the asset's
    // path different from it, takes the path over and starts again. The output records are left
    // alone here; a pass-through or the next BuildFromLinks clears them.
    loadedPath.clear();
    DropPendingBuild();
}

void VXPlayTOXFileNode::DropPendingBuild()
{
    // A component let go before the runtime said it was there will never say so: its pins are
    // not waited for (the next load builds them) and its busy message goes.
    if (!rebuildPins) return;
    rebuildPins = false;
    refreshRecords = false;
    // Forgets the version stored at the hand-over, since the pins that belonged to it were not
    // built. With the version still in place, the next load of the same source would take the
    // short way and leave the old pins.
    rememberedAssetCounter = -1;
    // In the frame after the hand-over the finishing step still takes the message down (and
    // tells the cluster the load ended); it names no loaded component then.
    if (loadStep == 4)
        loadOutcome = 2;
    else if (const auto& pop = GetAssetHooks().popBusyMessage)
        pop();
}

void VXPlayTOXFileNode::SendControlFrame(uint8_t type)
{
    if (const auto& send = GetMediaNodeHooks().sendSyncControlFrame) send(type);
}

void VXPlayTOXFileNode::RefreshStatus()
{
    // The status is worked out from nothing on each call, so a bit set during one frame lasts
    // until the next call unless its cause is found again.
    ClearStatusBits(0xffffffffu);
    if (Passthrough.Value())
    {
        EndLoadInProgress();
        Unload();
        outputRecords.clear();
        recordTextures.clear();
        // The Render pin's own range starts at 0, so -1 differs from whatever it offers. After the
        // pass-through ends and an instance is back, RefreshStatus therefore sees a change and
        // restarts the frame counter.
        renderDivider = -1;
        UpdateVramFigure();
        return;
    }
    std::filesystem::path path;
    sourceAsset = nullptr;
    if (auto* asset = assetPin ? dynamic_cast<VAsset*>(assetPin->GetObject()) : nullptr)
    {
        if (asset->GetType() == AssetKind_Tox)
        {
            path = asset->GetPath();
            sourceAsset = asset;
        }
        else
            SetStatusBits(NodeStatus_IncompatibleDataType);
    }
    if (!SamePath(path, loadedPath))
    {
        // Another component goes on with the load under way; no component ends it.
        if (path.empty()) EndLoadInProgress();
        Unload();
        // Despite its name, loadedPath holds the component that is wanted from here on, before
        // anything has been loaded. The load starts in a later call: the next one finds no
        // instance and sets loadStep to 1, and the one after that announces the load. A load
        // already past that point keeps its step and simply reads the new path when it gets to
        // step 3.
        loadedPath = path;
        return;
    }
    if (loadedPath.empty()) return;
    RunLoadStep();
    // While the pins wait for the component, neither the render divider is taken over nor a new
    // load begun. RunLoadStep above is still called in each frame and asks the player again.
    if (rebuildPins) return;
    if (player->Instance())
    {
        const int32_t wanted = renderPin ? renderPin->GetValue() : 0;
        // A changed divider restarts the count, so the new rhythm begins with a full interval:
        // after switching to 3, the fourth Update is the first to draw.
        if (wanted != renderDivider)
        {
            renderDivider = wanted;
            frameCounter = 0;
        }
    }
    else if (statusBits == 0 && loadStep == 0)
        loadStep = 1;
}

// Runs at most one step per call, so one step per frame. Step 1 announces, step 2 waits, step 3
// loads and step 4 reports; 0 means no load is under way. Spreading them out leaves frames between
// the busy message and the load, which does its work inside a single call. loadOutcome carries the
// result from step 3 to step 4: 0 loaded with the pins kept, 1 loaded with the pins to be checked,
// 2 nothing loaded.
void VXPlayTOXFileNode::RunLoadStep()
{
    AssetHooks& hooks = GetAssetHooks();
    switch (loadStep)
    {
    case 1:
        if (hooks.pushBusyMessage) hooks.pushBusyMessage("Loading \"" + PathText(loadedPath) + "\"");
        SendControlFrame(kLoadStartsFrame);
        loadStep = 2;
        waitCounter = 0;
        break;
    case 2:
        // The counter starts at 0 and must exceed 5, so the sixth call in this step moves on and
        // the file is loaded in the call after that.
        if (++waitCounter > 5) loadStep = 3;
        break;
    case 3:
        // The renderer has to exist before the file is loaded, because the component's textures
        // pass through it. If it cannot be set up, the file is not touched.
        if (!player->EnsureRenderer())
        {
            SetStatusBits(NodeStatus_ContentsSetupFailed);
            ::LogMessage(kLogCategory, LogLevel_Error, "Error: Couldn't setup TE");
            loadOutcome = 2;
        }
        else if (!player->Load(loadedPath))
        {
            // Clears loadedPath too, so the failed file does not pass for the current one. The
            // finishing step still runs afterwards and takes down the busy message.
            Unload();
            SetStatusBits(NodeStatus_ContentsSetupFailed);
            ::LogMessage(kLogCategory, LogLevel_Error, "Error: Couldn't load TouchDesigner component file");
            loadOutcome = 2;
        }
        else
        {
            SetStatusBits(NodeStatus_NeedsUiRebuild);
            refreshRecords = true;
            const int32_t counter = AssetCounter();
            // The same source version as at the last hand-over means the pins already fit, for
            // instance after a pass-through: only the output records are refreshed. With version 4
            // remembered and 5 reported, the links are compared with the pins once the component
            // is there. The version is stored now, before the pins are built, which is why
            // DropPendingBuild has to forget it.
            if (counter == rememberedAssetCounter)
            {
                ClearStatusBits(0xffffffffu);
                loadOutcome = 0;
            }
            else
            {
                rememberedAssetCounter = counter;
                rebuildPins = true;
                loadOutcome = 1;
            }
        }
        loadStep = 4;
        break;
    case 4:
        // With pins still to come the message stays up and BuildFromLinks takes it down instead,
        // so each announcement is answered by one removal.
        if (!rebuildPins && hooks.popBusyMessage) hooks.popBusyMessage();
        loadStep = 0;
        if (loadOutcome == 0)
            ::LogMessage(kLogCategory, LogLevel_Info, "Block \"%s\" loaded.", PathText(loadedPath).c_str());
        else if (loadOutcome == 1)
            ::LogMessage(kLogCategory, LogLevel_Info, "Block \"%s\" loaded. Rebuild node interface.",
                         PathText(loadedPath).c_str());
        // Goes out after a failed load as well, so that the cluster is not left waiting on the
        // busy frame sent in step 1. It does not wait for the pins.
        SendControlFrame(kLoadEndsFrame);
        break;
    default: break;
    }
    // The player may report the component loaded only some frames after the hand-over. The two
    // flags keep the request alive until then, and this test repeats it in each frame. It can
    // succeed in the very call that finished step 4, but not before, so the message and the
    // control frame are dealt with first.
    if ((rebuildPins || refreshRecords) && loadStep == 0 && player->IsLoaded()) BuildFromLinks();
}

void VXPlayTOXFileNode::BuildFromLinks()
{
    // Direction 0 reads the input links, 1 the output links. If either read fails, pins and
    // records stay as they are, but the request still counts as done: the flags are cleared below
    // and the busy message is removed.
    player->inputs.clear();
    player->outputs.clear();
    if (player->GetLinks(0, player->inputs) && player->GetLinks(1, player->outputs))
    {
        // The records follow the component's texture outputs on every load: after a pass-
        // through the same component comes back with its pictures.
        outputRecords.clear();
        recordTextures.clear();
        // One empty record per texture link, in link order. That position is also the index
        // CopyTextureOutputs hands to the renderer, so the order must not change.
        for (const ToxLinkEntry& link : player->outputs)
            if (link.dataType == PinDataType_Texture) outputRecords.push_back({});
        if (rebuildPins && !PinsMatchLinks())
        {
            UndoController* undo = GetUndoController();
            // Opens an undo step only when none is open. Inside a running one the pin changes
            // become part of it, and closing it is left to whoever began it.
            const bool own = undo && !undo->InTransaction();
            if (own) undo->BeginTransaction("");
            RebuildPins();
            if (own) undo->EndTransaction(true);
            ::LogMessage(kLogCategory, LogLevel_Info, "UI update complete.");
        }
    }
    // Read before the flag is cleared, because the flag says whether the message is still up. A
    // load that only refreshed the records had its message removed in step 4, and a second removal
    // could take down somebody else's.
    const bool popBusy = rebuildPins;
    rebuildPins = false;
    refreshRecords = false;
    ClearStatusBits(0xffffffffu);
    if (popBusy)
        if (const auto& pop = GetAssetHooks().popBusyMessage) pop();
}

// Compares number, order and name, not data type. The 2 stands for the Asset and Render pins: a
// component with three input links matches a node with five inputs. When it matches, the pins and
// their wires survive a reload untouched; a link that kept its name but changed its type keeps its
// old pin.
bool VXPlayTOXFileNode::PinsMatchLinks() const
{
    if (inputs.size() != 2 + player->inputs.size() || outputs.size() != player->outputs.size()) return false;
    for (size_t i = 0; i < player->inputs.size(); ++i)
        if (inputs[2 + i]->name != player->inputs[i].identifier) return false;
    for (size_t i = 0; i < player->outputs.size(); ++i)
        if (outputs[i]->name != player->outputs[i].identifier) return false;
    return true;
}

void VXPlayTOXFileNode::RebuildPins()
{
    // Their wires first, last pin first, each removal its own record of the step. Every wire
    // of a pin goes before the pin's own record: one left for the pin's deletion would be
    // recorded after the pin, and undoing the step would bring it back before its pin, that is
    // not at all (an output feeding two inputs got only one wire back).
    std::vector<VNodeInputOutput*> wired;
    // The first two inputs are left out here and in the removal below, so assetPin and renderPin
    // keep pointing at living pins.
    for (size_t i = 2; i < inputs.size(); ++i) wired.push_back(inputs[i]);
    for (VNodeOutput* pin : outputs) wired.push_back(pin);
    for (auto it = wired.rbegin(); it != wired.rend(); ++it)
        while ((*it)->IsConnected())
        {
            const size_t before = WireCount(**it);
            RemoveConnectionOfPin(*it);
            // A wire the window does not hold cannot be taken through it; the pin's deletion
            // lets go of it.
            if (WireCount(**it) == before) break;
        }
    while (inputs.size() > 2)
    {
        // The removal is recorded while the pin still exists, and only then is it destroyed and
        // dropped from the list. Working from the back keeps the positions of the remaining pins
        // valid.
        RecordPinEvent(*inputs.back(), false);
        DestroyPin(inputs.back());
        inputs.pop_back();
    }
    while (!outputs.empty())
    {
        RecordPinEvent(*outputs.back(), false);
        DestroyPin(outputs.back());
        outputs.pop_back();
    }

    std::vector<VNodeInputOutput*> made;
    VXGroupSeparatorInput* inputGroup = nullptr;
    for (const ToxLinkEntry& link : player->inputs)
    {
        VNodeInput* pin = AddInput(link.dataType, link.identifier.c_str());
        // A link for which no pin can be made is passed over, so the node may end up with fewer
        // pins than the component has links. The pairing by name in PushInputs and PullOutputs
        // allows for that.
        if (!pin) continue;
        made.push_back(pin);
        if (auto* group = dynamic_cast<VXGroupSeparatorInput*>(pin))
        {
            // A separator opens a group that takes in the pins after it until the next separator.
            // For the links A, group G, B, C, pin A stays free while B and C join G.
            inputGroup = group;
            continue;
        }
        TakeStartingValue(pin, link);
        if (inputGroup) inputGroup->AddToGroup(pin);
    }
    VXGroupSeparatorOutput* outputGroup = nullptr;
    for (const ToxLinkEntry& link : player->outputs)
    {
        VNodeOutput* pin = AddOutput(link.dataType, link.identifier.c_str());
        if (!pin) continue;
        made.push_back(pin);
        if (auto* group = dynamic_cast<VXGroupSeparatorOutput*>(pin))
            outputGroup = group;
        else if (outputGroup)
            outputGroup->AddToGroup(pin);
    }
    // Recorded last, when the starting values are set and the groups are filled, and in the order
    // in which the pins were made.
    for (VNodeInputOutput* pin : made) RecordPinEvent(*pin, true);
}

namespace
{
// Float-kind values of a link, from its float buffer or its doubles; false on an error.
bool ReadFloats(TOXPlayer& player, const ToxLinkEntry& link, TELinkValue which, int count, std::vector<float>& out)
{
    // After a return of true, out holds at least count numbers, so callers may index up to count -
    // 1 without another test. A buffer that is too short counts as an error.
    out.clear();
    if (link.bufferFlag)
        return player.GetFloatBufferValue(link.identifier, out, which, count) && static_cast<int>(out.size()) >= count;
    double values[16] = {};
    // The size test comes first and keeps the library from writing past the 16 doubles on the
    // stack.
    if (count > 16 ||
        TEInstanceLinkGetDoubleValue(player.Instance(), link.identifier.c_str(), which, values, count) != TEResultSuccess)
        return false;
    out.assign(values, values + count);
    return true;
}

bool ReadInts(TOXPlayer& player, const ToxLinkEntry& link, TELinkValue which, int count, int32_t* out)
{
    return TEInstanceLinkGetIntValue(player.Instance(), link.identifier.c_str(), which, out, count) == TEResultSuccess;
}

// How many floats a pin of this type holds. 0 means it is not a float kind, which sends
// PullOutputs on to its integer, boolean and text branches.
int FloatCountOf(int32_t dataType)
{
    switch (dataType)
    {
    case PinDataType_Float: return 1;
    case PinDataType_Vec2: return 2;
    case PinDataType_Vec3: return 3;
    case PinDataType_Color: return 4;
    case PinDataType_Transform: return 9;
    default: return 0;
    }
}
}  // namespace

// Fills a new pin from the link's default and, where the pin has them, its limits. Each is read on
// its own, and one the component does not supply leaves the pin's existing value in place. Pins
// that match none of the casts, such as textures, are left as they were made.
void VXPlayTOXFileNode::TakeStartingValue(VNodeInput* pin, const ToxLinkEntry& link)
{
    TOXPlayer& p = *player;
    std::vector<float> f;
    if (auto* in = dynamic_cast<VXFloatInput*>(pin))
    {
        if (ReadFloats(p, link, TELinkValueDefault, 1, f)) in->value.SetSilently(f[0]);
        if (ReadFloats(p, link, TELinkValueMinimum, 1, f)) in->minimum.SetSilently(f[0]);
        if (ReadFloats(p, link, TELinkValueMaximum, 1, f)) in->maximum.SetSilently(f[0]);
    }
    else if (auto* in2 = dynamic_cast<VVec2Input*>(pin))
    {
        if (ReadFloats(p, link, TELinkValueDefault, 2, f)) in2->value.SetSilently({f[0], f[1]});
        if (ReadFloats(p, link, TELinkValueMinimum, 2, f)) in2->minimum.SetSilently({f[0], f[1]});
        if (ReadFloats(p, link, TELinkValueMaximum, 2, f)) in2->maximum.SetSilently({f[0], f[1]});
    }
    else if (auto* in3 = dynamic_cast<VVec3Input*>(pin))
    {
        if (ReadFloats(p, link, TELinkValueDefault, 3, f)) in3->value.SetSilently({f[0], f[1], f[2]});
        if (ReadFloats(p, link, TELinkValueMinimum, 3, f)) in3->minimum.SetSilently({f[0], f[1], f[2]});
        if (ReadFloats(p, link, TELinkValueMaximum, 3, f)) in3->maximum.SetSilently({f[0], f[1], f[2]});
    }
    else if (auto* colour = dynamic_cast<VColorInput*>(pin))
    {
        if (ReadFloats(p, link, TELinkValueDefault, 4, f)) colour->value.SetSilently({f[0], f[1], f[2], f[3]});
    }
    else if (auto* transform = dynamic_cast<VXTransformInput*>(pin))
    {
        // A transform is read as a float buffer whatever the link's buffer flag says. All nine
        // numbers must be there before the property is touched, so it is not left half filled.
        auto take = [&](TELinkValue which, VXProperty<transform3d>& into) {
            std::vector<float> nine;
            if (!p.GetFloatBufferValue(link.identifier, nine, which, 9) || nine.size() < 9) return;
            transform3d t;
            for (int i = 0; i < 9; ++i) t[i] = nine[static_cast<size_t>(i)];
            into.SetSilently(t);
        };
        take(TELinkValueDefault, transform->value);
        take(TELinkValueMinimum, transform->minimum);
        take(TELinkValueMaximum, transform->maximum);
    }
    else if (auto* integer = dynamic_cast<VIntegerInput*>(pin))
    {
        int32_t v = 0;
        if (ReadInts(p, link, TELinkValueDefault, 1, &v)) integer->value.SetSilently(v);
        if (ReadInts(p, link, TELinkValueMinimum, 1, &v)) integer->minimum.SetSilently(v);
        if (ReadInts(p, link, TELinkValueMaximum, 1, &v)) integer->maximum.SetSilently(v);
    }
    else if (auto* resolution = dynamic_cast<VXResolutionInput*>(pin))
    {
        int32_t v[2] = {0, 0};
        if (ReadInts(p, link, TELinkValueDefault, 2, v)) resolution->value.SetSilently({v[0], v[1]});
        if (ReadInts(p, link, TELinkValueMinimum, 2, v)) resolution->minimum.SetSilently({v[0], v[1]});
        if (ReadInts(p, link, TELinkValueMaximum, 2, v)) resolution->maximum.SetSilently({v[0], v[1]});
    }
    else if (auto* boolean = dynamic_cast<VBooleanInput*>(pin))
    {
        bool v = false;
        if (TEInstanceLinkGetBooleanValue(p.Instance(), link.identifier.c_str(), TELinkValueDefault, &v) == TEResultSuccess)
            boolean->value.SetSilently(v);
    }
    else if (auto* text = dynamic_cast<VStringInput*>(pin))
    {
        std::string v;
        if (p.GetObjectValue(link.identifier, v, TELinkValueDefault)) text->value.SetSilently(v);
    }
}

// ---- the frame ---------------------------------------------------------------------------------

void VXPlayTOXFileNode::Update(VLayerNode*)
{
    previewTexture.reset();
    if (Passthrough.Value())
    {
        // Clears the texture outputs so that nodes further on do not keep showing the last picture
        // during a pass-through. Outputs of other kinds keep their values.
        for (VNodeOutput* pin : outputs)
            if (auto* texture = dynamic_cast<VTextureOutput*>(pin)) texture->SetValue(nullptr);
        return;
    }
    // The counter is raised before the test, so divider 0 passes each time (1 > 0). Divider 2
    // gives 1 and 2, which are skipped, then 3, which draws and resets: every third call.
    if (++frameCounter > renderDivider)
        frameCounter = 0;
    else
        return;
    if (!player->Instance()) return;
    // Values are exchanged only when the player agrees, and the inputs are set before StartFrame
    // so that the frame it starts can use them. The texture copy below runs either way and takes
    // whatever picture the renderer has at that moment.
    if (player->Update())
    {
        PushInputs();
        PullOutputs();
        player->StartFrame();
    }
    CopyTextureOutputs();
    size_t record = 0;
    for (VNodeOutput* pin : outputs)
    {
        auto* texture = dynamic_cast<VTextureOutput*>(pin);
        if (!texture || record >= outputRecords.size()) continue;
        if (!outputRecords[record].framebuffer) continue;
        if (recordTextures.size() <= record) recordTextures.resize(record + 1);
        // The texture view is kept from frame to frame and remade only when its framebuffer has
        // been replaced, for example after a change of size.
        if (!recordTextures[record] || recordTextures[record]->Framebuffer() != outputRecords[record].framebuffer)
            recordTextures[record] = NodeTexture::OfFramebuffer(outputRecords[record].framebuffer);
        texture->SetValue(recordTextures[record]);
        // Each texture output overwrites the one before it, so the preview ends up with the last
        // output that was given a picture.
        previewTexture = recordTextures[record];
        ++record;
    }
}

void VXPlayTOXFileNode::PushInputs()
{
    TEInstance* instance = player->Instance();
    OpenGLRenderer* renderer = player->Renderer();
    size_t textureIndex = 0;
    // Skips the two fixed pins; the rest carry the link's identifier as their name, which is how a
    // value finds its link. Values are sent on each exchange whether or not they changed. Group
    // separators match none of the casts and send nothing.
    for (size_t i = 2; i < inputs.size(); ++i)
    {
        VNodeInput* pin = inputs[i];
        const std::string& name = pin->name;
        if (auto* f = dynamic_cast<VXFloatInput*>(pin))
        {
            const float v = f->GetValue();
            player->SetDoubleValues(name, &v, 1);
        }
        else if (auto* v2 = dynamic_cast<VVec2Input*>(pin))
        {
            const glm::vec2 v = v2->GetValue();
            // Passes the address of the first component and reads the following ones from there;
            // this needs the vector's members to lie one after another, as glm's do. The wider
            // vectors and the colour below do the same.
            player->SetDoubleValues(name, &v.x, 2);
        }
        else if (auto* v3 = dynamic_cast<VVec3Input*>(pin))
        {
            const glm::vec3 v = v3->GetValue();
            player->SetDoubleValues(name, &v.x, 3);
        }
        else if (auto* colour = dynamic_cast<VColorInput*>(pin))
        {
            const PinColor v = colour->GetValue();
            player->SetDoubleValues(name, &v.x, 4);
        }
        else if (auto* transform = dynamic_cast<VXTransformInput*>(pin))
        {
            const transform3d t = transform->GetValue();
            float nine[9];
            for (int k = 0; k < 9; ++k) nine[k] = t[k];
            player->SetDoubleValues(name, nine, 9);
        }
        else if (auto* integer = dynamic_cast<VIntegerInput*>(pin))
        {
            const int32_t v = integer->GetValue();
            TEInstanceLinkSetIntValue(instance, name.c_str(), &v, 1);
        }
        else if (auto* resolution = dynamic_cast<VXResolutionInput*>(pin))
        {
            const glm::ivec2 v = resolution->GetValue();
            const int32_t both[2] = {v.x, v.y};
            TEInstanceLinkSetIntValue(instance, name.c_str(), both, 2);
        }
        else if (auto* boolean = dynamic_cast<VBooleanInput*>(pin))
            TEInstanceLinkSetBooleanValue(instance, name.c_str(), boolean->GetValue());
        else if (auto* text = dynamic_cast<VStringInput*>(pin))
            TEInstanceLinkSetStringValue(instance, name.c_str(), text->GetValue().c_str());
        else if (auto* texture = dynamic_cast<VTextureInput*>(pin))
        {
            // The slot counts texture inputs only: with the pins float, texture, texture the two
            // textures use slots 0 and 1. It is advanced before the renderer test so that a pin's
            // slot depends on its position alone.
            const size_t k = textureIndex++;
            if (!renderer) continue;
            NodeTextureRef picture = texture->ReadTexture();
            // An input without a picture still sets its slot, with name and size 0, so the slot
            // does not go on holding the texture of an earlier frame.
            renderer->SetInputImage(picture ? picture->GetId() : 0, picture ? picture->GetWidth() : 0,
                                    picture ? picture->GetHeight() : 0, k);
            TEOpenGLTexture* made = nullptr;
            if (renderer->GetInputImage(k, made) && made)
                TEInstanceLinkSetTextureValue(instance, name.c_str(), made, renderer->GetGraphicsContext());
            TERelease_(made);
        }
    }
}

void VXPlayTOXFileNode::PullOutputs()
{
    TEInstance* instance = player->Instance();
    // Bounded by both lists, because the pins may be more or fewer than the component's links.
    for (size_t i = 0; i < outputs.size() && i < player->outputs.size(); ++i)
    {
        VNodeOutput* pin = outputs[i];
        const ToxLinkEntry& link = player->outputs[i];
        // Textures arrive through CopyTextureOutputs and groups carry no value. A pin and a link
        // at the same position but with different names are left alone, so a value does not land
        // in the wrong output.
        if (IsTextureOrGroup(link.dataType) || pin->name != link.identifier) continue;
        std::vector<float> f;
        // As many numbers as the pin holds: pins are kept by name, so a component whose link
        // now carries fewer numbers than the pin answers the read with an error, and the
        // output keeps its value.
        const int floats = FloatCountOf(pin->DataTypeId());
        if (auto* out = dynamic_cast<VXTransformOutput*>(pin))
        {
            if (player->GetFloatBufferValue(link.identifier, f, TELinkValueCurrent, 9) && f.size() >= 9)
                for (int k = 0; k < 9; ++k) out->value[k] = f[static_cast<size_t>(k)];
        }
        else if (floats > 0)
        {
            if (!ReadFloats(*player, link, TELinkValueCurrent, floats, f) || static_cast<int>(f.size()) < floats) continue;
            if (auto* o1 = dynamic_cast<VXFloatOutput*>(pin)) o1->value = f[0];
            else if (auto* o2 = dynamic_cast<VVec2Output*>(pin)) o2->value = {f[0], f[1]};
            else if (auto* o3 = dynamic_cast<VVec3Output*>(pin)) o3->value = {f[0], f[1], f[2]};
            else if (auto* o4 = dynamic_cast<VColorOutput*>(pin)) o4->value = {f[0], f[1], f[2], f[3]};
        }
        else if (auto* integer = dynamic_cast<VIntegerOutput*>(pin))
        {
            int32_t v = 0;
            if (ReadInts(*player, link, TELinkValueCurrent, 1, &v)) integer->value = v;
        }
        else if (auto* resolution = dynamic_cast<VXResolutionOutput*>(pin))
        {
            int32_t v[2] = {0, 0};
            if (ReadInts(*player, link, TELinkValueCurrent, 2, v)) resolution->value = {v[0], v[1]};
        }
        else if (auto* boolean = dynamic_cast<VBooleanOutput*>(pin))
        {
            bool v = false;
            if (TEInstanceLinkGetBooleanValue(instance, link.identifier.c_str(), TELinkValueCurrent, &v) == TEResultSuccess)
                boolean->value = v;
        }
        else if (auto* text = dynamic_cast<VStringOutput*>(pin))
        {
            std::string v;
            // Text is assigned only when it differs, so an unchanged string is not copied again in
            // each frame.
            if (player->GetObjectValue(link.identifier, v, TELinkValueCurrent) && v != text->value) text->value = v;
        }
    }
}

void VXPlayTOXFileNode::EnsureCopyResources()
{
    // Tried once per node, whether it works or not. If the program could not be linked,
    // copyProgram stays 0 and CopyTextureOutputs skips the drawing.
    if (copyResourcesTried) return;
    copyResourcesTried = true;
    copyProgram = LinkToxCopyProgram();
    GLint arrayWas = 0, bufferWas = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &arrayWas);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bufferWas);
    glGenVertexArrays(1, &quadArray);
    glGenBuffers(1, &quadBuffer);
    // The vertex array has to be bound before the quad is loaded, because it records the attribute
    // layout set while it is bound. The array buffer binding is not part of that record, hence the
    // separate saving and restoring of both.
    glBindVertexArray(quadArray);
    LoadToxQuad(quadBuffer, 0, 1);
    glBindVertexArray(static_cast<GLuint>(arrayWas));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bufferWas));
}

void VXPlayTOXFileNode::CopyTextureOutputs()
{
    OpenGLRenderer* renderer = player->Renderer();
    if (!renderer) return;
    // Made here, in the context the node draws in: a vertex array belongs to one context.
    EnsureCopyResources();
    bool made = false;
    for (size_t i = 0; i < outputRecords.size(); ++i)
    {
        int32_t width = 0, height = 0;
        uint32_t name = 0;
        // An output without a usable image is passed over before its framebuffer is bound or
        // cleared, so the last picture copied there stays.
        if (!renderer->GetOutputImage(i, width, height, name) || width <= 0 || height <= 0 || name == 0) continue;
        OutputRecord& record = outputRecords[i];
        record.textureName = static_cast<int32_t>(name);
        // The framebuffer follows the size of the component's picture and is replaced only when
        // that changes. made collects this over all outputs, so the memory figure is added up once
        // at the end.
        if (!record.framebuffer || record.framebuffer->GetWidth() != width || record.framebuffer->GetHeight() != height)
            made |= EnsureFbo(width, height, record.framebuffer, 0);
        if (!record.framebuffer || !copyProgram) continue;

        GLint framebufferWas = 0, programWas = 0, arrayWas = 0, textureWas = 0;
        GLint viewportWas[4];
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebufferWas);
        glGetIntegerv(GL_CURRENT_PROGRAM, &programWas);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &arrayWas);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureWas);
        glGetIntegerv(GL_VIEWPORT, viewportWas);
        const GLboolean blendWas = glIsEnabled(GL_BLEND);
        const GLboolean scissorWas = glIsEnabled(GL_SCISSOR_TEST);
        const GLboolean cullWas = glIsEnabled(GL_CULL_FACE);
        const GLboolean depthWas = glIsEnabled(GL_DEPTH_TEST);

        record.framebuffer->Bind();
        glViewport(0, 0, width, height);
        // The scissor test limits clearing as well as drawing; left on, it would leave old pixels
        // outside its rectangle.
        glDisable(GL_SCISSOR_TEST);
        // The stage's 3D state may be left on: the quad is drawn whichever way it faces.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        // The copy starts from a clear target each frame, so that a picture with see-through
        // parts does not lay itself over the last frame's.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Over the cleared target this blend is a plain copy: the source (0.5, 0, 0, 0.5) plus
        // half of zero gives (0.5, 0, 0, 0.5), colour and alpha both unchanged. Over an old pixel
        // of the same value, red would rise to 0.75.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(copyProgram);
        glBindVertexArray(quadArray);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureWas));
        glBindVertexArray(static_cast<GLuint>(arrayWas));
        glUseProgram(static_cast<GLuint>(programWas));
        if (!blendWas) glDisable(GL_BLEND);
        if (scissorWas) glEnable(GL_SCISSOR_TEST);
        if (cullWas) glEnable(GL_CULL_FACE);
        if (depthWas) glEnable(GL_DEPTH_TEST);
        glViewport(viewportWas[0], viewportWas[1], viewportWas[2], viewportWas[3]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebufferWas));
    }
    if (made) UpdateVramFigure();
}

// Adds up the framebuffers the node owns. Textures inside the component are not counted, and
// without records, as after a pass-through, the figure is 0.
void VXPlayTOXFileNode::UpdateVramFigure()
{
    float total = 0.0f;
    for (const OutputRecord& record : outputRecords) total += FboMemoryMegabytes(record.framebuffer.get());
    vramMB = total;
}

// ---- the rest ----------------------------------------------------------------------------------

void VXPlayTOXFileNode::PurgeContent(bool force)
{
    // Nothing to drop without a wanted path or without an asset on the pin. Otherwise Unload
    // clears the path, and RefreshStatus loads the component again over the next frames.
    if (loadedPath.empty() || !assetPin) return;
    auto* asset = dynamic_cast<VAsset*>(assetPin->GetObject());
    if (!asset) return;
    // The asset's reload mark is set while its reload is queued.
    if (force || asset->reloading) Unload();
}

bool VXPlayTOXFileNode::OnObjectRemoved(RemovalPayload payload)
{
    // This form of any_cast gives null for a payload of another type, so removals of other objects
    // end here without an exception.
    const auto* removed = std::any_cast<VAsset*>(&payload);
    if (!removed || !*removed || (*removed)->GetType() != AssetKind_Tox || !assetPin) return false;
    // Either link to the asset is enough: the pin may already have let go of it while sourceAsset
    // still holds it from the last RefreshStatus. That pointer is cleared at once so that it does
    // not outlast the asset.
    if (assetPin->GetObject() != static_cast<VXObject*>(*removed) && sourceAsset != *removed) return false;
    sourceAsset = nullptr;
    Unload();
    return true;
}

void VXPlayTOXFileNode::DrawNodeUi()
{
    if (!ranThisFrame || !preview) return;
    // Draws a thumbnail for each texture output that has both a picture and a wire; unwired
    // outputs show none.
    for (VNodeOutput* pin : outputs)
        if (auto* texture = dynamic_cast<VTextureOutput*>(pin); texture && texture->texture && !pin->connections.empty())
            DrawNodeThumbnail(*this, *texture->texture);
}

void VXPlayTOXFileNode::WriteData(JsonWriter& writer)
{
    // The node adds no data of its own; the empty object still gives the reader a complete value.
    writer.StartObject();
    writer.EndObject();
}

void VXPlayTOXFileNode::ReadData(const JsonValue&) { ClearStatusBits(0xffffffffu); }

VLayerNode* MakePlayToxNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VXPlayTOXFileNode>(requestedId, position, startingPins);
}
