#include "devices/DeviceController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/unreal/TextureShareReceiverStep.h"
#include "graph/wires/VComment.h"
#include "platform/OutsideJson.h"
#include "stage/SceneRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

namespace
{
DeviceController* gController = nullptr;

SceneListProperty<VDeviceNode>* DeviceList()
{
    SceneRoot* root = GetSceneRoot();
    return root ? &root->DeviceNodeCollection : nullptr;
}

// The text up to the last space ("Port A 1" -> "Port A"); the whole text without one.
std::string UpToLastSpace(const std::string& text, bool& hadSpace)
{
    const size_t space = text.rfind(' ');
    hadSpace = space != std::string::npos;
    return hadSpace ? text.substr(0, space) : text;
}
}  // namespace

DeviceControllerHooks& GetDeviceControllerHooks()
{
    static DeviceControllerHooks hooks;
    return hooks;
}

DeviceController* GetDeviceController() { return gController; }
void SetDeviceController(DeviceController* controller) { gController = controller; }

DeviceController::DeviceController(uint32_t omitMask) : sources(omitMask) {}

DeviceController::~DeviceController()
{
    if (GetDeviceSources() == &sources) SetDeviceSources(nullptr);
}

// ---- the project's "Devices" section ---------------------------------------------------------

void DeviceController::WriteDevicesSection(JsonWriter& w)
{
    w.StartObject();
    w.Key("Nodes");
    w.StartArray();
    const std::vector<VDeviceNode*> devices = DevicesOfScene();
    size_t kept = 0;
    // A kept device goes back to its place in the whole list: each one written moves the place
    // of the next device on by one, so two kept devices in a row both go before it.
    auto writeKeptBefore = [&](size_t device) {
        while (kept < mKeptDevices.size() && mKeptDevices[kept]->index <= device + kept)
            WriteJsonValue(w, mKeptDevices[kept++]->json);
    };
    for (size_t i = 0; i < devices.size(); ++i)
    {
        writeKeptBefore(i);
        w.StartObject();
        WriteObjectIdentity(*devices[i], w);
        devices[i]->WriteJson(w);
        w.EndObject();
    }
    while (kept < mKeptDevices.size()) WriteJsonValue(w, mKeptDevices[kept++]->json);
    w.EndArray();
    const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    if (!(hooks.noVornetEntry && hooks.noVornetEntry()))
    {
        if (hooks.writeMachineEntries)
        {
            w.Key("VornetNodes");
            hooks.writeMachineEntries(w);
        }
        else if (mHasMachineEntries)
        {
            w.Key("VornetNodes");
            WriteJsonValue(w, mMachineEntries);
        }
    }
    w.Key("Comments");
    w.StartArray();
    for (VComment* comment : comments)
    {
        w.StartObject();
        WriteObjectIdentity(*comment, w);
        comment->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
    if (genlockDeviceId != 0 && ::FindDeviceNodeById(genlockDeviceId))
    {
        w.Key("DeltaGenlocker");
        w.Uint(genlockDeviceId);
    }
    w.EndObject();
}

void DeviceController::ReadDevicesSection(const JsonValue& value)
{
    if (!value.IsObject() && !value.IsArray()) return;
    Clear();
    if (!value.IsObject()) return;
    if (const JsonValue* machines = FindJsonMember("VornetNodes", value); machines && machines->IsArray())
    {
        const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
        if (hooks.readMachineEntries)
        {
            // A show saved here names this computer by one of its adapters.
            std::vector<std::string> ownAddresses;
            for (const DeviceSource& adapter : *sources.GetFamilyList(DeviceFamily_Network))
                ownAddresses.push_back(adapter.Addr);
            hooks.readMachineEntries(*machines, ownAddresses);
        }
        else
        {
            mMachineEntries.CopyFrom(*machines, mMachineEntries.GetAllocator());
            mHasMachineEntries = true;
        }
    }
    // The devices read, by the id each was stored under. One whose stored id was taken as the
    // file was read (another object holds it, or the file names it twice) runs under a fresh
    // id, which may be the stored id of a device read after it: the genlock is the device that
    // was stored under the id the file names, not whatever holds that number now.
    std::unordered_map<uint32_t, VDeviceNode*> byStoredId;
    if (const JsonValue* nodes = FindJsonMember("Nodes", value); nodes && nodes->IsArray())
    {
        size_t index = 0;
        for (const JsonValue& element : nodes->GetArray())
        {
            int32_t type = -1;
            if (element.IsObject() && ReadJsonTypeMember(element, type) && IsDeviceTypeId(type) &&
                type != DeviceType_MachineEntry && !FindDeviceMaker(type))
            {
                // A device of a class this build does not have (another platform's): kept.
                auto keptDevice = std::make_unique<KeptDevice>();
                keptDevice->index = index++;
                keptDevice->json.CopyFrom(element, keptDevice->json.GetAllocator());
                std::string name;
                ReadJsonString("Name", element, name);
                LogMessage("Devices", LogLevel_Warning, "\"%s\" (%s) is not available here: it is kept as stored.",
                           name.c_str(), FindDeviceTypeInfo(type)->catalogueName);
                mKeptDevices.push_back(std::move(keptDevice));
                continue;
            }
            VDeviceNode* device = CreateDeviceFromJson(element);
            if (!device)
            {
                LogMessage("Devices", LogLevel_Warning, "A stored device without a usable id or type was skipped.");
                continue;
            }
            if (!AddDevice(device)) continue;
            ++index;
            const ObjectRef stored = ReadObjectRef(element);
            if (stored.valid && stored.byId && stored.id >= 0 && stored.id <= int64_t(UINT32_MAX))
            {
                const auto storedId = static_cast<uint32_t>(stored.id);
                // A stored "none" names no device, whichever was read under it; the first of
                // two stored under one id is the one that kept it.
                if (!IsNoObjectsId(storedId) && storedId != kPendingObjectId) byStoredId.emplace(storedId, device);
            }
        }
    }
    if (const JsonValue* comments = FindJsonMember("Comments", value); comments && comments->IsArray())
        for (const JsonValue& element : comments->GetArray())
            if (VComment* comment = CreateCommentFromJson(element)) AddCommentObject(comment);
    // Only a whole id names the genlock device: a number past the id range, below zero or with
    // a fraction, cut down to 32 bits, would name some other device.
    if (const JsonValue* genlock = FindJsonMember("DeltaGenlocker", value); genlock && genlock->IsUint())
    {
        const auto device = byStoredId.find(genlock->GetUint());
        genlockDeviceId = device != byStoredId.end() ? device->second->VXId() : 0;
        if (genlockDeviceId == kPendingObjectId)
        {
            genlockDeviceId = 0;
            mGenlockAwaitingId = device->second;
        }
    }
}

void DeviceController::TakeGenlockDeviceId()
{
    VDeviceNode* device = mGenlockAwaitingId;
    mGenlockAwaitingId = nullptr;
    // Only a device still in the scene: one removed meanwhile is no genlock.
    const std::vector<VDeviceNode*> scene = DevicesOfScene();
    if (device && std::find(scene.begin(), scene.end(), device) != scene.end() && device->VXId() != kPendingObjectId)
        genlockDeviceId = device->VXId();
}

std::vector<VDeviceNode*> DeviceController::PendingOutsideTheScene() const
{
    const std::vector<VDeviceNode*> scene = DevicesOfScene();
    std::vector<VDeviceNode*> out;
    for (const PendingRemoval& p : mPending)
        if (std::find(scene.begin(), scene.end(), p.device) == scene.end() && IsObjectListed(p.device))
            out.push_back(p.device);
    return out;
}

void DeviceController::Clear()
{
    for (VDeviceNode* device : DevicesOfScene())
    {
        LogMessage("Devices", LogLevel_Info, "\"%s\" removed", device->NameText().c_str());
        device->Disable();
    }
    std::vector<VDeviceNode*> devices = DevicesOfScene();
    if (SceneListProperty<VDeviceNode>* list = DeviceList()) list->items.clear();
    for (VDeviceNode* device : devices) RemoveObject(device);
    ClearComments();
    mPending.clear();
    mKeptDevices.clear();
    mMachineEntries.SetNull();
    mHasMachineEntries = false;
    genlockDeviceId = 0;
    mGenlockAwaitingId = nullptr;
    inspected = nullptr;
}

void DeviceController::QueueDeferredRemoval(VDeviceNode* device)
{
    if (!device) return;
    for (PendingRemoval& p : mPending)
        if (p.device == device)
        {
            // Deleted while a project request stops it: the deletion stands either way.
            p.forProjectRequest = false;
            return;
        }
    mPending.push_back({device, 0, false});
}

void DeviceController::QueueStopForProjectRequest(VDeviceNode* device)
{
    if (!device) return;
    for (const PendingRemoval& p : mPending)
        if (p.device == device) return;
    mPending.push_back({device, 0, true});
}

bool DeviceController::ReleasesUnderWay() const
{
    return std::any_of(mPending.begin(), mPending.end(), [](const PendingRemoval& p) { return p.stage < 2; });
}

bool DeviceController::AwaitsDeferredRemoval(const VDeviceNode* device) const
{
    return device && std::any_of(mPending.begin(), mPending.end(), [device](const PendingRemoval& p) { return p.device == device; });
}

bool DeviceController::CollectDevicesByType(std::vector<VDeviceNode*>& out, const std::vector<int32_t>& types) const
{
    for (VDeviceNode* device : DevicesOfScene())
        if (device && (types.empty() || std::find(types.begin(), types.end(), device->DeviceType()) != types.end()))
            out.push_back(device);
    return !out.empty();
}

// ---- machines and the cluster ---------------------------------------------------------------

std::string DeviceController::GetLocalMachineName() const
{
    const MachineEntry* local = GetLocalMachine();
    return local ? local->MachineName() : std::string("Default Name");
}

void DeviceController::CreateLocalMachineEntry()
{
    std::string address = "127.0.0.1";
    std::string mac;
    const std::vector<DeviceSource>& adapters = *sources.GetFamilyList(DeviceFamily_Network);
    if (!adapters.empty())
    {
        address = adapters.front().Addr;
        mac = adapters.front().Details;
    }
    if (FindMachineByDataAddress(address)) return;
    // The entry itself is the cluster's. Until the cluster writes and reads the machine entries
    // of "Devices", this machine keeps the shell's entry at 127.0.0.1: the outputs and run-on
    // lists of every saved project name that address, and would no longer run here.
    if (const auto& make = GetDeviceControllerHooks().createLocalMachineEntry) make(address, mac, GetComputerNameText());
}

bool DeviceController::HandleDeviceRefreshRequest(const std::string& text)
{
    // A peer's text is outside input: parsed the program's one way, with bounded nesting.
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't parse device refresh request");
        return false;
    }
    const JsonValue* data = nullptr;
    int type = 0;
    if (!doc.IsObject() || !FindJsonContainerMember("Data", doc, data) || !data->IsObject() ||
        !ReadJsonInt("Type", *data, type))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't find Data object (device refresh request)");
        return false;
    }
    sources.Refresh(type);
    return true;
}

bool DeviceController::HandleRelayedDeviceData(const std::string& payload)
{
    // Data flows from the Primary outward only.
    if (IsLocalPrimary()) return false;
    const size_t bar = payload.find('|');
    if (bar == std::string::npos || bar == 0 || bar > 10) return false;
    // The id is plain decimal digits within 32 bits: a sign, a blank or a wrapped number would
    // hand the text to another device.
    uint64_t id = 0;
    for (size_t i = 0; i < bar; ++i)
    {
        if (payload[i] < '0' || payload[i] > '9') return false;
        id = id * 10 + uint64_t(payload[i] - '0');
    }
    if (id > 0xFFFFFFFFull) return false;
    size_t last = payload.size();
    while (last > bar + 1 && (payload[last - 1] == '\n' || payload[last - 1] == '\r')) --last;
    if (last <= bar + 1 || payload[last - 1] != '|') return false;
    VDeviceNode* device = ::FindDeviceNodeById(static_cast<uint32_t>(id));
    return device && device->HandleMessage(payload.substr(bar + 1, last - 1 - (bar + 1)));
}

bool DeviceController::IsOwnAddress(const std::string& address) const
{
    const std::vector<DeviceSource>* adapters = sources.GetFamilyList(DeviceFamily_Network);
    return adapters && std::any_of(adapters->begin(), adapters->end(),
                                   [&address](const DeviceSource& adapter) { return adapter.Addr == address; });
}

bool DeviceController::IsMidiPortUsedElsewhere(const VDeviceNode* device, const std::string& portName) const
{
    bool hadSpace = false;
    const std::string port = UpToLastSpace(portName, hadSpace);
    if (!hadSpace) return false;
    for (VDeviceNode* other : DevicesOfScene())
    {
        if (!other || other == device || !other->Running.Value()) continue;
        if (other->DeviceType() != DeviceType_MidiReceiver && other->DeviceType() != DeviceType_MidiSender) continue;
        // A MIDI device's input and output are two ports: a receiver does not take the output
        // a sender opens on the same device, nor a sender the input.
        if (device && other->DeviceType() != device->DeviceType()) continue;
        for (const std::string& entry : other->WorkOn.Items())
        {
            // Every machine holds every device: an entry of another machine's port opens
            // nothing here. Only an entry of this computer's (its machine part one of its
            // adapters, as the device opens it) or an older one without machine part counts.
            if (entry.find('~') != std::string::npos && !IsOwnAddress(MachinePartOf(entry))) continue;
            bool entrySpace = false;
            if (UpToLastSpace(entry, entrySpace) == port) return true;
        }
    }
    return false;
}

void DeviceController::QueueAudioDeviceRelease(int32_t typeId, const std::string& name)
{
    for (const AudioRelease& r : mAudioReleases)
        if (r.name == name) return;
    // The first name starts the count-down and later ones join it: restarted by each, a run of
    // closings would keep every device of the list from being released.
    if (mAudioReleases.empty()) mReleaseCountdown = 100;
    mAudioReleases.push_back({typeId, name});
}

// ---- the device steps of each frame ---------------------------------------------------------

void DeviceController::DeviceFrame()
{
    const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    if (hooks.holdDeviceFrames && hooks.holdDeviceFrames()) return;
    for (VDeviceNode* device : DevicesOfScene())
    {
        if (!device) continue;
        device->RelayActive = device->ComputeRelayActive();
        device->RefreshStatus();
    }
}

void DeviceController::UpdateReceivers()
{
    // The texture-share receivers are stepped by their own step, which may wait for Unreal
    // Engine's frame and brackets them with the shared textures' lock.
    for (VDeviceNode* device : DevicesOfScene())
        if (device && !device->IsSender && device->DeviceType() != DeviceType_TextureShareReceiver)
            device->RunTimedUpdate(nullptr);
    UpdateTextureShareReceivers();
    for (VDeviceNode* device : DevicesOfScene())
        if (device && device->DeviceType() == DeviceType_TextureShareReceiver) device->PostUpdate();
}

void DeviceController::UpdateSenders()
{
    for (VDeviceNode* device : DevicesOfScene())
        if (device && device->IsSender) device->RunTimedUpdate(nullptr);
}

void DeviceController::FinishSends()
{
    for (VDeviceNode* device : DevicesOfScene())
        if (device) device->FinishFrame();
}

void DeviceController::FrameStart()
{
    for (VDeviceNode* device : DevicesOfScene())
        if (device) device->OnFrameStart();
}

void KeepDeviceWorkUntilFinished(std::unique_ptr<LingeringDeviceWork> work)
{
    if (DeviceController* controller = GetDeviceController()) controller->KeepUntilFinished(std::move(work));
}

void DeviceController::KeepUntilFinished(std::unique_ptr<LingeringDeviceWork> work)
{
    if (work) mLingering.push_back(std::move(work));
}

void DeviceController::UpdateStatus()
{
    const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    std::erase_if(mLingering, [](const std::unique_ptr<LingeringDeviceWork>& w) { return w->Finished(); });
    if (!mAudioReleases.empty() && mReleaseCountdown-- == 1)
    {
        for (const AudioRelease& r : mAudioReleases)
        {
            if (r.typeId != DeviceType_AudioSender && r.typeId != DeviceType_AudioReceiver) continue;
            LogMessage("Device", LogLevel_Info, "Removing \"%s\" ...", r.name.c_str());
            if (hooks.forgetAudioDevice) hooks.forgetAudioDevice(r.name);
        }
        mAudioReleases.clear();
        mReleaseCountdown = -1;
    }
    UpdateLocalRateColour();
}

void DeviceController::UpdateLocalRateColour()
{
    const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    auto& machines = MachineEntryList();
    if (machines.empty() || !machines.front() || !hooks.measuredFrameRate || !hooks.projectFrameRate) return;
    MachineEntry* local = machines.front();
    int32_t rate = static_cast<int32_t>(std::lround(hooks.measuredFrameRate()));
    // On the Primary the slowest connected peer sets the pace the colour tells of.
    if (local->NodeRole() == MachineRole_Primary)
        for (size_t i = 1; i < machines.size(); ++i)
        {
            const MachineEntry* peer = machines[i];
            if (peer && peer->DataConnectionState() == kDataConnectionConnected && peer->ReportedFrameRate() != -1)
                rate = std::min(rate, peer->ReportedFrameRate());
        }
    const double project = hooks.projectFrameRate();
    if (!(project > 0.0)) return;
    const double ratio = static_cast<double>(rate) / project;
    local->SetRateColour(ratio > 0.666 ? 3 : ratio > 0.333 ? 13 : 14);
}

void DeviceController::ProcessPendingRemovals()
{
    const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    if (!mPending.empty())
    {
        if (mBusyFlag)
        {
            if (hooks.pushBusyMessage) hooks.pushBusyMessage("Clearing resources. Please wait...");
            mBusyFlag = false;
        }
        std::vector<PendingRemoval> remaining;
        for (PendingRemoval& p : mPending)
        {
            // A device that went another way (the project was cleared) is no longer waited for.
            if (!IsObjectListed(p.device)) continue;
            if (p.stage == 0)
            {
                p.device->BeginRelease();
                p.stage = 1;
                remaining.push_back(p);
                continue;
            }
            if (!p.device->IsReleased())
            {
                // Held for a project request that replaced nothing, the device may have started
                // again (its Running opens it once no request runs): one stopped only for the
                // request is done with, a deleted one is stopped anew.
                if (p.stage == 2 && p.forProjectRequest) continue;
                if (p.stage == 2) p.stage = 0;
                remaining.push_back(p);
                continue;
            }
            // A project being replaced takes the device with it (the reset empties this list);
            // until the request is over the device waits, released: a request that is refused
            // or overtaken replaces nothing, and the removal must still happen then.
            if (hooks.projectCommandPending && hooks.projectCommandPending())
            {
                p.stage = 2;
                remaining.push_back(p);
                continue;
            }
            // Stopped for a request that is over without a reset (refused): the device stays in
            // the project that remains open, and starts again as its Running says.
            if (p.forProjectRequest) continue;
            const std::vector<VDeviceNode*> devices = DevicesOfScene();
            if (std::find(devices.begin(), devices.end(), p.device) == devices.end())
            {
                // An undone creation took the camera out of the collection at once, and that undo
                // step already holds it for a redo: what is left is to close and delete it.
                VDeviceNode* device = p.device;
                NotifyObjectRemoved(RemovalPayload(device));
                device->Disable();
                if (inspected == device) inspected = nullptr;
                LogMessage("Devices", LogLevel_Info, "\"%s\" removed", device->NameText().c_str());
                RemoveObject(device);
                continue;
            }
            UndoController* undo = GetUndoController();
            const bool own = undo && !undo->InTransaction();
            if (own) undo->BeginTransaction("");
            RemoveDevice(p.device);
            if (own) undo->EndTransaction(true);
        }
        mPending = std::move(remaining);
    }
    if (mPending.empty() && !mBusyFlag)
    {
        if (hooks.popBusyMessage) hooks.popBusyMessage();
        mBusyFlag = true;
    }
    for (VDeviceNode* device : DevicesOfScene())
        if (device) device->FrameTick();
}

void DeviceController::DisableAll()
{
    for (VDeviceNode* device : DevicesOfScene())
        if (device) device->Disable();
}

void DeviceController::RemoveAllDevices()
{
    // Each device is announced as removed before it goes: a timeline group following a device's
    // timecode otherwise kept the freed device until the groups themselves went, and a removal
    // notice of a later reset step reached the group, which looked at it. Nothing here is an
    // edit: no undo record, nothing for peers.
    {
        ScopedUndoSuppress quiet;
        for (VDeviceNode* device : DevicesOfScene()) NotifyObjectRemoved(RemovalPayload(device));
    }
    // A camera whose creation was undone left the collection at once and waits on the pending
    // removals for its release: nothing else holds it. Dropped with that list, it stayed an
    // object of the next project, never closed, under an id that project hands out again.
    const std::vector<VDeviceNode*> orphans = PendingOutsideTheScene();
    std::erase_if(mPending, [&](const PendingRemoval& p) {
        return std::find(orphans.begin(), orphans.end(), p.device) != orphans.end();
    });
    for (VDeviceNode* device : orphans)
    {
        {
            ScopedUndoSuppress quiet;
            NotifyObjectRemoved(RemovalPayload(device));
        }
        LogMessage("Devices", LogLevel_Info, "\"%s\" removed", device->NameText().c_str());
        device->Disable();
        RemoveObject(device);
    }
    Clear();
}
