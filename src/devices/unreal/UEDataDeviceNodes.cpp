// The Unreal Engine data receiver and sender devices.
#include "devices/unreal/UEDataDeviceNodes.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceTypes.h"
#include "devices/SendNodeControls.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "platform/OutsideJson.h"
#include "platform/SharedMemory.h"
#include "ui/UiStyle.h"

#include <cstring>
#include <imgui.h>

namespace
{
constexpr int kUEDataFamily = 0;
constexpr const char* kReceiverCategory = "UE Data Receiver";
constexpr const char* kSenderCategory = "UE Data Sender";

// Both devices open their block the same way; a device that runs on another machine holds
// none and only follows the enable state.
bool OpenUEDataBlock(VDeviceNode& device, const std::string& name, const char* category,
                     std::unique_ptr<vxplatform::SharedMemory>& block)
{
    bool isLocal = false;
    std::string source;
    const bool enabled = device.Enable(isLocal, source, kUEDataFamily);
    device.EnabledState.store(enabled);
    if (!enabled) return false;
    if (!isLocal) return true;
    block = vxplatform::SharedMemory::OpenOrCreate(name, kUEDataBlockSize);
    if (!block)
    {
        LogAndForward(category, LogLevel_Error, "Failed to create shared memory handle (%s)", name.c_str());
        return false;
    }
    return true;
}

// The variant alternative each pair type is held in.
int VariantIndexOf(int32_t dataType)
{
    switch (dataType)
    {
    case PinDataType_Integer: return 0;
    case PinDataType_Float: return 1;
    case PinDataType_String: return 2;
    case PinDataType_Boolean: return 3;
    case PinDataType_Vec2: return 4;
    case PinDataType_Vec2Array: return 5;
    case PinDataType_Vec3: return 6;
    case PinDataType_Vec3Array: return 7;
    case PinDataType_Transform: return 8;
    case PinDataType_TransformArray: return 9;
    default: return -1;
    }
}

void DrawStreamHeader(VDeviceNode& device, const std::string& blockName)
{
    if (!ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::Text("Handle name: %s", blockName.c_str());
    if (!device.Running.Value()) device.DrawRunOnSelector(kUEDataFamily);
    ImGui::Text("Handle size: %zu bytes", kUEDataBlockSize);
}
}  // namespace

// ---- receiver --------------------------------------------------------------------------------

UEDataReceiverNode::UEDataReceiverNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_UeDataReceiver, position)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
}

UEDataReceiverNode::~UEDataReceiverNode() { Disable(); }

bool UEDataReceiverNode::SetBlockName(const std::string& name)
{
    if (mOpen || name.empty()) return false;
    mBlockName = name;
    return true;
}

bool UEDataReceiverNode::Open()
{
    mOpen = OpenUEDataBlock(*this, mBlockName, kReceiverCategory, mBlock);
    return mOpen;
}

void UEDataReceiverNode::RefreshStatus()
{
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
}

void UEDataReceiverNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (!mOpen) return;
    mOpen = false;
    mBlock.reset();
    mValid = false;
}

void UEDataReceiverNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!mOpen || !mBlock)
    {
        mValid = false;
        return;
    }
    // Read every frame on the main thread: a lock another program keeps is tried once, never
    // waited for, and the readers keep the last object read until the block is free again.
    std::string bytes;
    const auto read = mBlock->ReadAllWithin(bytes, std::chrono::milliseconds(0));
    if (read == vxplatform::SharedMemory::BlockRead::Busy) return;
    ParseBlock(bytes.data(), std::min(bytes.size(), kUEDataBlockSize));
}

void UEDataReceiverNode::ParseBlock(const char* bytes, std::size_t length)
{
    mValid = false;
    mBuffer.fill('\0');
    length = std::min(length, kUEDataBlockSize);
    if (bytes && length) std::memcpy(mBuffer.data(), bytes, length);
    // The text ends at the first zero byte or with the block, never after it.
    const std::size_t text = strnlen(mBuffer.data(), mBuffer.size());
    // A document parsed again keeps the memory of every value it held (its pool frees nothing
    // until the document goes), and the block is read every device frame for as long as the
    // show runs: each copy is parsed into a new document that takes the last one's place.
    rapidjson::Document parsed;
    mValid = vxplatform::ParseOutsideJson(parsed, std::string_view(mBuffer.data(), text));
    mDocument.Swap(parsed);
}

std::string UEDataReceiverNode::BufferText() const
{
    return std::string(mBuffer.data(), strnlen(mBuffer.data(), mBuffer.size()));
}

std::vector<std::pair<std::string, int32_t>> UEDataReceiverNode::ListKeys() const
{
    if (!mValid) return {};
    return ListUEDataKeys(mDocument);
}

bool UEDataReceiverNode::LookupKey(const std::string& key, int32_t dataType, UEDataValue& out) const
{
    if (!mValid || !mDocument.IsObject()) return false;
    // Found by the whole name: a key may hold a zero character, where a plain C string would
    // stop and find the member its first part names.
    const rapidjson::Value name(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size())));
    const auto member = mDocument.FindMember(name);
    if (member == mDocument.MemberEnd()) return false;
    return ReadUEDataValue(member->value, dataType, out);
}

void UEDataReceiverNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(Running.Value() && mValid, "Receiving");
}

void UEDataReceiverNode::DrawSettings()
{
    ImGui::PushID(static_cast<int>(VXId()));
    if (IsRemoteSupportMode() && ImGui::CollapsingHeader("Developer"))
    {
        char name[128];
        CopyTextToBuffer(name, sizeof name, mBlockName);
        ImGui::BeginDisabled(mOpen);
        if (ImGui::InputText("ShmHandleName", name, sizeof(name))) SetBlockName(name);
        ImGui::EndDisabled();
    }
    DrawStreamHeader(*this, mBlockName);
    const std::string text = BufferText();
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (mValid)
            ImGui::TextWrapped("%s", text.c_str());
        else
            ImGui::TextUnformatted("Data not valid");
    }
    if (ImGui::Button("Copy to clipboard", ImVec2(-1.0f, 0.0f))) ImGui::SetClipboardText(text.c_str());
    ImGui::PopID();
}

void UEDataReceiverNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

void UEDataReceiverNode::ReadDeviceJson(const JsonValue& value) { (void)value; }

// ---- sender ----------------------------------------------------------------------------------

UEDataSenderNode::UEDataSenderNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_UeDataSender, position)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
}

UEDataSenderNode::~UEDataSenderNode() { Disable(); }

bool UEDataSenderNode::SetBlockName(const std::string& name)
{
    if (mOpen || name.empty()) return false;
    mBlockName = name;
    return true;
}

bool UEDataSenderNode::Open()
{
    mStatus = Written;
    mOpen = OpenUEDataBlock(*this, mBlockName, kSenderCategory, mBlock);
    return mOpen;
}

void UEDataSenderNode::RefreshStatus()
{
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
}

void UEDataSenderNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (!mOpen) return;
    mOpen = false;
    mBlock.reset();
    mQueue.clear();
    mPending = false;
}

void UEDataSenderNode::QueueEntry(UEDataEntry entry)
{
    if (!mOpen) return;
    // The nodes of a frame queue a few values each; a queue that nobody writes (a device that
    // runs elsewhere) must not grow without end.
    if (mQueue.size() >= 4096) mQueue.erase(mQueue.begin());
    mQueue.push_back(std::move(entry));
}

std::string UEDataSenderNode::BuildText(const std::vector<UEDataEntry>& entries)
{
    std::vector<UEDataEntry> kept;
    kept.reserve(entries.size());
    for (const UEDataEntry& e : entries)
        if (VariantIndexOf(e.dataType) == static_cast<int>(e.value.index())) kept.push_back(e);
    return WriteUEDataObject(kept);
}

void UEDataSenderNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!mOpen) return;
    if (!mQueue.empty())
    {
        std::vector<UEDataEntry> entries;
        entries.swap(mQueue);
        mLastText = BuildText(entries);
        mPending = false;
        if (!mBlock) return;
        if (mLastText.size() >= kUEDataBlockSize)
        {
            mStatus = TooMuchData;
            return;
        }
        mPending = true;
    }
    if (!mPending || !mBlock) return;
    // Written on the main thread every frame: a lock the engine keeps is tried once, never
    // waited for, and the text waits for the next frame (a newer text takes its place). A block
    // cut short costs this frame's text only; the block is kept and the next text tries again.
    const auto written = mBlock->WriteTextWithin(mLastText, std::chrono::milliseconds(0));
    mPending = written == vxplatform::SharedMemory::TextWrite::Busy;
    mStatus = written == vxplatform::SharedMemory::TextWrite::Written ? Written : CouldNotUpdate;
}

void UEDataSenderNode::DrawNodeControls() { SendNodeControls(*this); }

void UEDataSenderNode::DrawSettings()
{
    ImGui::PushID(static_cast<int>(VXId()));
    DrawStreamHeader(*this, mBlockName);
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (mStatus == CouldNotUpdate) TextPaletteColor(14, "Could not update data");
        if (mStatus == TooMuchData) TextPaletteColor(13, "Too much data");
        ImGui::TextWrapped("%s", mLastText.c_str());
    }
    if (ImGui::Button("Copy to clipboard", ImVec2(-1.0f, 0.0f))) ImGui::SetClipboardText(mLastText.c_str());
    ImGui::PopID();
}

void UEDataSenderNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

void UEDataSenderNode::ReadDeviceJson(const JsonValue& value) { (void)value; }
