#include "cluster/MachineInfoJson.h"

#include "cluster/MachineEntry.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "platform/OutsideJson.h"

#include <algorithm>

namespace
{
constexpr const char* kLog = "Vornet";

// A text member of a peer's element: absent reads as empty; present but not a text is refused.
std::string SourceText(const JsonValue& element, const char* key, int& refused)
{
    const auto it = element.FindMember(key);
    if (it == element.MemberEnd()) return {};
    if (!it->value.IsString())
    {
        ++refused;
        LogMessage(kLog, 1, "Device source: \"%s\" is not a text; read as empty.", key);
        return {};
    }
    return std::string(it->value.GetString(), it->value.GetStringLength());
}
}

void WriteSourceEntries(JsonWriter& writer, std::string_view key, std::vector<DeviceSource> list)
{
    writer.Key(key);
    writer.StartArray();
    for (const DeviceSource& source : list)
    {
        writer.StartObject();
        writer.Member("Addr", source.Addr);
        writer.Member("Name", source.Name);
        writer.Member("Details", source.Details);
        writer.EndObject();
    }
    writer.EndArray();
    list.clear();
}

int ReadSourceEntries(const JsonValue& array, std::vector<DeviceSource>& list)
{
    if (!array.IsArray())
    {
        LogMessage(kLog, 1, "Device sources: not an array; nothing read.");
        return 1;
    }
    int refused = 0;
    for (const JsonValue& element : array.GetArray())
    {
        if (!element.IsObject())
        {
            ++refused;
            LogMessage(kLog, 1, "Device sources: an element is not an object; left out.");
            continue;
        }
        DeviceSource source;
        source.Addr = SourceText(element, "Addr", refused);
        source.Name = SourceText(element, "Name", refused);
        source.Details = SourceText(element, "Details", refused);
        list.push_back(std::move(source));
    }
    return refused;
}

bool WriteDisplaysJson(JsonWriter& writer, const std::vector<DisplayInfo>& displays, int32_t guiDisplay)
{
    writer.Key("Displays");
    writer.StartArray();
    for (const DisplayInfo& d : displays)
    {
        writer.StartObject();
        writer.Key("Data");
        writer.StartArray();
        writer.Int(d.Left);
        writer.Int(d.Top);
        writer.Int(d.Right);
        writer.Int(d.Bottom);
        writer.Int(d.RefreshRate);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("GUI");
    writer.Int(guiDisplay);
    return true;
}

const std::array<MachineSourceKey, 13>& MachineSourceKeys()
{
    static const std::array<MachineSourceKey, 13> keys = {{
        {"NIC0", DeviceFamily_Network},
        {"SPOUT0In+Out", DeviceFamily_Spout},
        {"MIDI0In", DeviceFamily_MidiIn},
        {"MIDI0Out", DeviceFamily_MidiOut},
        {"AUDIO0Out", DeviceFamily_AudioOut},
        {"AUDIO0In", DeviceFamily_AudioIn},
        {"BMD0", DeviceFamily_Blackmagic},
        {"ZED0", DeviceFamily_Zed},
        {"REALSENSE0", DeviceFamily_RealSense},
        {"OAK0", DeviceFamily_Oak},
        {"PRI0", DeviceFamily_Prime},
        {"SICK0", DeviceFamily_SickVisionary},
        {"DSCapture0", DeviceFamily_DirectShow},
    }};
    return keys;
}

void WriteMachineSourcesJson(JsonWriter& writer, const DeviceSourceList* sources)
{
    for (const MachineSourceKey& k : MachineSourceKeys())
    {
        const std::vector<DeviceSource>* list = sources ? sources->GetFamilyList(k.family) : nullptr;
        WriteSourceEntries(writer, k.key, list ? *list : std::vector<DeviceSource>{});
    }
}

std::string ProjectsSharePath(const std::string& projectsFolder, const std::string& dataAddress)
{
    // The share is named after the folder's last component; separators of either kind end it.
    std::string folder = projectsFolder;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const size_t cut = folder.find_last_of("/\\");
    std::string last = cut == std::string::npos ? folder : folder.substr(cut + 1);
    std::string path = "\\\\" + dataAddress;
    if (!last.empty()) path += "\\" + last;
    path += "\\";
    return path;
}

bool WriteProjectInfoJson(JsonWriter& writer, const VorexaDeviceNode& local, const ProjectInfoInputs& inputs)
{
    writer.StartObject();
    local.WriteIdentityJson(writer);
    writer.Member("FullVersionName", inputs.fullVersionName);
    writer.Member("Project", inputs.projectName.empty() ? std::string("Untitled") : inputs.projectName);
    writer.Member("Notes", inputs.notes);
    WriteDisplaysJson(writer, inputs.displays, inputs.guiDisplay);
    writer.Member("VNPP", ProjectsSharePath(inputs.projectsFolder, inputs.discoveryDataAddress));
    writer.Key("LeadVXId");
    writer.Uint(inputs.objectCount);
    writer.Key("AssetsUpdateId");
    writer.Uint(inputs.frameCounter);
    WriteMachineSourcesJson(writer, inputs.sources);
    writer.Key("AssetList");
    writer.StartArray();
    for (const AssetPresenceRecord& a : inputs.assets)
    {
        writer.StartObject();
        writer.Key("Id");
        writer.Uint(a.id);
        writer.Key("Ld");
        writer.Int(a.loadState);
        writer.Key("St");
        writer.Int(a.fileStatus);
        writer.EndObject();
    }
    writer.EndArray();
    if (inputs.listeningForPrimary)
    {
        writer.Key("Listening");
        writer.Bool(true);
    }
    writer.EndObject();
    return true;
}

bool ReadObjectEventJson(const JsonValue& value, ObjectEventRecord& out)
{
    if (!value.IsObject())
    {
        LogMessage(kLog, 1, "Object event: not an object; refused.");
        return false;
    }
    const auto sender = value.FindMember("Sender");
    const auto event = value.FindMember("Event");
    const auto io = value.FindMember("IO");
    if (sender == value.MemberEnd() || !sender->value.IsUint() || event == value.MemberEnd() ||
        !event->value.IsString() || (io != value.MemberEnd() && !io->value.IsInt()))
    {
        LogMessage(kLog, 1, "Object event: \"Sender\", \"Event\" or \"IO\" missing or of the wrong type; refused.");
        return false;
    }
    out.sender = sender->value.GetUint();
    out.event.assign(event->value.GetString(), event->value.GetStringLength());
    out.pinIndex = io != value.MemberEnd() ? io->value.GetInt() : -1;
    return true;
}

bool GetFreeRunTime(const std::vector<FreeRunRecord>& records, int32_t id, float& seconds)
{
    for (const FreeRunRecord& r : records)
    {
        if (r.objectId != id) continue;
        // Whole seconds in 64 bits: a peer's hours field must not overflow the sum.
        const int64_t whole = (static_cast<int64_t>(r.hours) * 60 + r.minutes) * 60 + r.seconds;
        const double frames = r.rateNumerator != 0
                                  ? static_cast<double>(r.frames) * r.rateDenominator / r.rateNumerator
                                  : 0.0;
        seconds = static_cast<float>(static_cast<double>(whole) + frames);
        return true;
    }
    return false;
}

void FreeRunNodeList::Register(const void* node, const std::string& name)
{
    if (std::find(mNodes.begin(), mNodes.end(), node) == mNodes.end()) mNodes.push_back(node);
    LogMessage("FreeRun", 0, "Attaching \"%s\" to free run", name.c_str());
}

void FreeRunNodeList::Unregister(const void* node, const std::string& name)
{
    if (const auto it = std::find(mNodes.begin(), mNodes.end(), node); it != mNodes.end()) mNodes.erase(it);
    LogMessage("FreeRun", 0, "Detaching \"%s\" from free run", name.c_str());
}

bool ParsePeerJson(rapidjson::Document& document, std::string_view text, const std::string& source)
{
    vxplatform::JsonParseFailure failure;
    if (vxplatform::ParseOutsideJson(document, text, &failure)) return true;
    LogMessage(kLog, 1, "%s", vxplatform::DescribeJsonFailure(source, failure).c_str());
    return false;
}

const JsonValue* PeerMember(const JsonValue& object, const char* key) { return FindJsonMember(key, object); }

std::string PeerText(const JsonValue* value)
{
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}
