// The nDisplay file text and its reading back.
#include "unreal/NDisplayConfig.h"

#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextFileWriter.h"
#include "platform/OutsideJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <rapidjson/document.h>

namespace
{
constexpr float kRadToDeg = 57.29578f;
constexpr std::size_t kMaxConfigFileBytes = 16u * 1024u * 1024u;

void Log(const UnrealLogFn& log, int level, const std::string& text)
{
    if (log) log(level, text);
}

std::string Format(const char* format, const std::string& a, const std::string& b = std::string())
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, a.c_str(), b.c_str());
    return buffer;
}

bool IsUE4(int32_t engine) { return engine == 0; }

// Numbers in the file: single-precision values widened to double, then the shortest text that
// gives the double back (at most 17 significant digits), so 6.4f is 6.400000095367432.
JsonWriter::Style FileStyle()
{
    JsonWriter::Style s = JsonWriter::UndoStyle();
    s.maxDecimalPlaces = 324;
    return s;
}

// The shortest text that reads back as the same double (std::to_chars), with ".0" after a
// whole number so that it stays a floating-point number for the reader.
void Number(JsonWriter& w, const char* key, float value)
{
    w.Key(key);
    const double d = std::isfinite(value) ? double(value) : 0.0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), d);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    w.RawValue(text);
}

void IntMember(JsonWriter& w, const char* key, int32_t value)
{
    w.Key(key);
    w.Int(value);
}

void BoolMember(JsonWriter& w, const char* key, bool value)
{
    w.Key(key);
    w.Bool(value);
}

void TextMember(JsonWriter& w, const char* key, const std::string& value)
{
    w.Key(key);
    w.String(value);
}

void EmptyObject(JsonWriter& w, const char* key)
{
    w.Key(key);
    w.StartObject();
    w.EndObject();
}

// Cut before a letter that does not fit whole: half a letter would make the file that Unreal
// reads invalid UTF-8.
std::string ShareName(const NDisplayActorRecord& a) { return CutTextAtCharacter(a.shareName, kMaxNDisplayShareName); }

struct Placement
{
    glm::vec3 location{0.0f};
    glm::vec3 rotation{0.0f};  // pitch, yaw, roll in degrees
};

// Unreal's axes and units from the object's world matrix: centimetres, x forward (our -z),
// y right (our x), z up (our y); the angles from the orientation turned the same way.
Placement PlacementOf(const NDisplayActorRecord& a)
{
    // A matrix decompose refuses (no scale on an axis) leaves the parts as they start: the
    // origin, unturned.
    glm::vec3 scale(1.0f), translation(0.0f), skew(0.0f);
    glm::vec4 perspective(0.0f, 0.0f, 0.0f, 1.0f);
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    glm::decompose(a.world, scale, q, translation, skew, perspective);
    const glm::quat turned(q.w, q.z, -q.x, -q.y);
    const glm::vec3 e = glm::eulerAngles(turned);
    Placement p;
    p.location = glm::vec3(-translation.z * 100.0f, translation.x * 100.0f, translation.y * 100.0f);
    p.rotation = glm::vec3(-(e.y * kRadToDeg), e.z * kRadToDeg, -(e.x * kRadToDeg));
    return p;
}

void WriteLocation(JsonWriter& w, const glm::vec3& l)
{
    w.Key("location");
    w.StartObject();
    Number(w, "x", l.x);
    Number(w, "y", l.y);
    Number(w, "z", l.z);
    w.EndObject();
}

void WriteRotation(JsonWriter& w, const glm::vec3& r)
{
    w.Key("rotation");
    w.StartObject();
    Number(w, "pitch", r.x);
    Number(w, "yaw", r.y);
    Number(w, "roll", r.z);
    w.EndObject();
}

void WriteXform(JsonWriter& w, const char* name, const char* parent, int32_t yaw)
{
    w.Key(name);
    w.StartObject();
    TextMember(w, "parentId", parent);
    w.Key("location");
    w.StartObject();
    IntMember(w, "x", 0);
    IntMember(w, "y", 0);
    IntMember(w, "z", 0);
    w.EndObject();
    w.Key("rotation");
    w.StartObject();
    IntMember(w, "pitch", 0);
    IntMember(w, "yaw", yaw);
    IntMember(w, "roll", 0);
    w.EndObject();
    w.EndObject();
}

void WriteScene(JsonWriter& w, const NDisplayExportInput& in, const UnrealLogFn& log)
{
    Log(log, 0, "Collecting scene xforms");
    w.Key("scene");
    w.StartObject();
    Log(log, 0, "Creating viewport root xform ...");
    w.Key("xforms");
    w.StartObject();
    WriteXform(w, "vorexa_viewport_transform", "", -90);
    WriteXform(w, "viewport_origin", "vorexa_viewport_transform", 0);
    w.EndObject();

    Log(log, 0, "Adding viewport cameras ...");
    w.Key("cameras");
    w.StartObject();
    for (const NDisplayActorRecord& a : in.actors)
    {
        const std::string share = ShareName(a);
        Log(log, 0, Format("Adding camera for \"%s\" (handle: %s).", a.objectName, share));
        const Placement p = PlacementOf(a);
        w.Key(share + "_camera");
        w.StartObject();
        Number(w, "interpupillaryDistance", 6.4f);
        BoolMember(w, "swapEyes", false);
        TextMember(w, "stereoOffset", "none");
        TextMember(w, "parentId", "viewport_origin");
        WriteLocation(w, p.location);
        WriteRotation(w, p.rotation);
        w.EndObject();
    }
    w.EndObject();

    Log(log, 0, "Adding viewport screens ...");
    w.Key("screens");
    w.StartObject();
    for (const NDisplayActorRecord& a : in.actors)
    {
        const auto& c = a.nearCorners;
        const float width = glm::distance(c[0], c[1]);
        const float height = a.aspect != 0.0f ? width / a.aspect : 0.0f;
        const glm::vec3 centre = (c[0] + c[1] + c[2] + c[3]) / 4.0f;
        w.Key(ShareName(a) + "_screen");
        w.StartObject();
        w.Key("size");
        w.StartObject();
        Number(w, "width", width * 100.0f);
        Number(w, "height", height * 100.0f);
        w.EndObject();
        TextMember(w, "parentId", "viewport_origin");
        WriteLocation(w, glm::vec3(-centre.z * 100.0f, centre.x * 100.0f, centre.y * 100.0f));
        WriteRotation(w, PlacementOf(a).rotation);
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
}

const NDisplayMachineRecord& ThisMachine(const NDisplayExportInput& in)
{
    static const NDisplayMachineRecord fallback{"DefaultName", "127.0.0.1", 0};
    return in.machines.empty() ? fallback : in.machines.front();
}

const NDisplayMachineRecord* MachineWithAddress(const NDisplayExportInput& in, const std::string& address)
{
    for (const NDisplayMachineRecord& m : in.machines)
        if (m.dataAddress == address) return &m;
    return nullptr;
}

std::vector<const NDisplayMachineRecord*> NodeMachines(const NDisplayExportInput& in)
{
    std::vector<const NDisplayMachineRecord*> nodes{&ThisMachine(in)};
    for (const NDisplayActorRecord& a : in.actors)
        for (const std::string& address : a.machines)
        {
            const NDisplayMachineRecord* m = MachineWithAddress(in, address);
            if (m && std::find(nodes.begin(), nodes.end(), m) == nodes.end()) nodes.push_back(m);
        }
    return nodes;
}

std::vector<const NDisplayMachineRecord*> PrimaryMachines(const NDisplayExportInput& in)
{
    std::vector<const NDisplayMachineRecord*> primaries;
    if (in.clusterEnabled)
        for (const NDisplayMachineRecord& m : in.machines)
            if (m.role == 0) primaries.push_back(&m);
    if (primaries.empty()) primaries.push_back(&ThisMachine(in));
    return primaries;
}

// The node a viewport goes under: the one machine its list names, else this machine's node
// (the first). Null when the one machine it names is not a machine of the cluster.
const NDisplayMachineRecord* ViewportMachine(const NDisplayExportInput& in, const NDisplayActorRecord& a)
{
    if (a.machines.size() == 1) return MachineWithAddress(in, a.machines.front());
    return &ThisMachine(in);
}

void WriteViewport(JsonWriter& w, const NDisplayActorRecord& a, bool ue4)
{
    const std::string share = ShareName(a);
    w.Key(share);
    w.StartObject();
    TextMember(w, "camera", share + "_camera");
    IntMember(w, "bufferRatio", 1);
    IntMember(w, "gPUIndex", a.gpuIndex);
    if (ue4)
    {
        w.Key("textureShare");
        w.StartObject();
        BoolMember(w, "bIsEnabled", true);
        IntMember(w, "syncPolicy_Connection", 0);
        IntMember(w, "syncPolicy_Frame", a.frameSync);
        IntMember(w, "syncPolicy_Texture", a.textureSync);
        w.EndObject();
    }
    else
    {
        BoolMember(w, "allowCrossGPUTransfer", false);
        BoolMember(w, "isShared", false);
    }
    w.Key("overscan");
    w.StartObject();
    if (ue4)
    {
        TextMember(w, "mode", "none");
    }
    else
    {
        BoolMember(w, "bEnabled", false);
        TextMember(w, "mode", "percent");
    }
    IntMember(w, "left", 0);
    IntMember(w, "right", 0);
    IntMember(w, "top", 0);
    IntMember(w, "bottom", 0);
    BoolMember(w, "oversize", true);
    w.EndObject();
    w.Key("region");
    w.StartObject();
    IntMember(w, "x", 0);
    IntMember(w, "y", 0);
    IntMember(w, "w", a.resolution.x);
    IntMember(w, "h", a.resolution.y);
    w.EndObject();
    w.Key("projectionPolicy");
    w.StartObject();
    TextMember(w, "type", "Simple");
    w.Key("parameters");
    w.StartObject();
    TextMember(w, "screen", share + "_screen");
    w.EndObject();
    w.EndObject();
    w.EndObject();
}

void WriteCluster(JsonWriter& w, const NDisplayExportInput& in, const UnrealLogFn& log)
{
    const bool ue4 = IsUE4(in.engine);
    Log(log, 0, "Collecting cluster data ...");
    const std::vector<const NDisplayMachineRecord*> nodes = NodeMachines(in);
    const std::vector<const NDisplayMachineRecord*> primaries = PrimaryMachines(in);
    Log(log, 0, Format("Primary cluster is \"%s\"", nodes.front()->name));

    w.Key("cluster");
    w.StartObject();
    w.Key(ue4 ? "masterNode" : "primaryNode");
    w.StartObject();
    TextMember(w, "id", primaries.front()->name);
    w.Key("ports");
    w.StartObject();
    IntMember(w, "ClusterSync", 41001);
    if (ue4) IntMember(w, "RenderSync", 41002);
    IntMember(w, "ClusterEventsJson", 41003);
    IntMember(w, "ClusterEventsBinary", 41004);
    w.EndObject();
    w.EndObject();

    w.Key("sync");
    w.StartObject();
    w.Key("renderSyncPolicy");
    w.StartObject();
    const int32_t policy = std::clamp(in.renderSyncPolicy, 0, 2);
    TextMember(w, "type", LabelAt(UERenderSyncPolicyLabels, policy));
    EmptyObject(w, "parameters");
    w.EndObject();
    w.Key("inputSyncPolicy");
    w.StartObject();
    TextMember(w, "type", ue4 ? "ReplicateMaster" : "ReplicatePrimary");
    EmptyObject(w, "parameters");
    w.EndObject();
    w.EndObject();

    w.Key("network");
    w.StartObject();
    TextMember(w, "ConnectRetriesAmount", "300");
    TextMember(w, "ConnectRetryDelay", "1000");
    TextMember(w, "GameStartBarrierTimeout", "18000000");
    TextMember(w, "FrameStartBarrierTimeout", "1800000");
    TextMember(w, "FrameEndBarrierTimeout", "1800000");
    TextMember(w, "RenderSyncBarrierTimeout", "1800000");
    w.EndObject();

    if (!ue4)
    {
        w.Key("failover");
        w.StartObject();
        TextMember(w, "failoverPolicy", "Disabled");
        w.EndObject();
    }

    w.Key("nodes");
    w.StartObject();
    for (std::size_t n = 0; n < nodes.size(); ++n)
    {
        const NDisplayMachineRecord* machine = nodes[n];
        Log(log, 0, Format("Adding \"%s\" node", machine->name));
        w.Key(machine->name);
        w.StartObject();
        TextMember(w, "host", machine->dataAddress);
        BoolMember(w, "sound", n == 0);
        if (ue4)
        {
            BoolMember(w, "fullscreen", true);
        }
        else
        {
            BoolMember(w, "fullScreen", true);
            BoolMember(w, "textureShare", true);
        }
        w.Key("window");
        w.StartObject();
        IntMember(w, "x", 0);
        IntMember(w, "y", 0);
        IntMember(w, "w", 1920);
        IntMember(w, "h", 1080);
        w.EndObject();
        EmptyObject(w, "postprocess");
        w.Key("viewports");
        w.StartObject();
        for (const NDisplayActorRecord& a : in.actors)
        {
            if (ViewportMachine(in, a) != machine) continue;
            Log(log, 0, Format("\tAdding viewport for \"%s\"", a.objectName));
            WriteViewport(w, a, ue4);
        }
        w.EndObject();
        if (!ue4)
        {
            w.Key("outputRemap");
            w.StartObject();
            BoolMember(w, "bEnable", false);
            TextMember(w, "dataSource", "mesh");
            TextMember(w, "staticMeshAsset", "");
            TextMember(w, "externalFile", "");
            w.EndObject();
        }
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
}

std::string LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %X", &local);
    return buffer;
}
}  // namespace

std::string BuildNDisplayConfigText(const NDisplayExportInput& in, const UnrealLogFn& log)
{
    const bool ue4 = IsUE4(in.engine);
    std::string out;
    JsonWriter w(out, FileStyle());
    w.StartObject();
    w.Key("nDisplay");
    w.StartObject();
    TextMember(w, "description", "Vorexa generated UE nDisplay config file. Generated on " +
                                     (in.generatedOn.empty() ? LocalTimeText() : in.generatedOn));
    TextMember(w, "version", ue4 ? "4.27" : "5.00");
    TextMember(w, "assetPath", "");
    w.Key("misc");
    w.StartObject();
    BoolMember(w, "bFollowLocalPlayerCamera", false);
    BoolMember(w, "bExitOnEsc", false);
    if (!ue4) BoolMember(w, "bOverrideViewportsFromExternalConfig", false);
    w.EndObject();
    WriteScene(w, in, log);
    WriteCluster(w, in, log);
    Log(log, 0, "Collecting custom params ...");
    w.Key("customParameters");
    w.StartObject();
    TextMember(w, "SampleArg1", "SampleVal1");
    TextMember(w, "SampleArg2", "SampleVal2");
    w.EndObject();
    w.Key("diagnostics");
    w.StartObject();
    BoolMember(w, "simulateLag", false);
    if (ue4)
    {
        IntMember(w, "minLagTime", 0);
        IntMember(w, "maxLagTime", 0);
    }
    else
    {
        Number(w, "minLagTime", 0.01f);
        Number(w, "maxLagTime", 0.3f);
    }
    w.EndObject();
    w.EndObject();
    w.EndObject();
    return out;
}

bool ExportNDisplayConfig(const NDisplayExportInput& in, const std::filesystem::path& path, std::string& reason,
                          const UnrealLogFn& log)
{
    if (in.actors.empty())
    {
        reason = "No projectors/throwers for reference";
        return false;
    }
    if (in.clusterEnabled)
    {
        int primaries = 0;
        for (const NDisplayMachineRecord& m : in.machines) primaries += m.role == 0 ? 1 : 0;
        if (primaries > 1)
        {
            reason = IsUE4(in.engine) ? "More than one masterNode found" : "More than one primaryNode found";
            return false;
        }
    }
    const std::string fileName = path.filename().string();
    if (fileName.size() > kMaxNDisplayFileName)
    {
        reason = "Config file name is too long";
        return false;
    }
    Log(log, 0, Format("Generating \"%s\\%s\"", path.parent_path().string(), fileName));
    const std::string text = BuildNDisplayConfigText(in, log);
    if (!WriteTextFile(path, text))
    {
        Log(log, 2, "Config file export failed");
        reason = "Config file export failed";
        return false;
    }
    Log(log, 0, "Config file exported");
    return true;
}

bool ParseNDisplayClusterNodes(const char* bytes, std::size_t length, std::vector<NDisplayClusterNode>& nodes)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, std::string_view(bytes ? bytes : "", bytes ? length : 0))) return false;
    nodes.clear();
    if (!doc.IsObject()) return true;
    const auto nd = doc.FindMember("nDisplay");
    if (nd == doc.MemberEnd() || !nd->value.IsObject()) return true;
    const auto cluster = nd->value.FindMember("cluster");
    if (cluster == nd->value.MemberEnd() || !cluster->value.IsObject()) return true;
    const auto list = cluster->value.FindMember("nodes");
    if (list == cluster->value.MemberEnd() || !list->value.IsObject()) return true;
    for (const auto& m : list->value.GetObject())
    {
        NDisplayClusterNode node;
        node.id.assign(m.name.GetString(), m.name.GetStringLength());
        node.commandLineId = node.id;
        if (const std::size_t blank = node.commandLineId.find(' '); blank != std::string::npos)
            node.commandLineId[blank] = '_';
        if (m.value.IsObject())
        {
            const auto host = m.value.FindMember("host");
            if (host != m.value.MemberEnd() && host->value.IsString())
                node.host.assign(host->value.GetString(), host->value.GetStringLength());
            const auto sound = m.value.FindMember("sound");
            node.sound = sound != m.value.MemberEnd() && sound->value.IsTrue();
        }
        nodes.push_back(std::move(node));
    }
    return true;
}

bool ReadNDisplayClusterNodes(const std::filesystem::path& path, std::vector<NDisplayClusterNode>& nodes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxConfigFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ParseNDisplayClusterNodes(text.data(), text.size(), nodes);
}

bool HasNDisplayExtension(const std::string& path)
{
    // The library takes a name that starts with its only dot for a dot-file without an
    // extension: a file named ".ndisplay" has the extension all the same, and must not get it
    // a second time.
    const std::filesystem::path p(path);
    return !path.empty() && (p.extension() == ".ndisplay" || p.filename() == ".ndisplay");
}

std::string ConfigPathFromDialog(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty() || paths.front().empty()) return std::string();
    std::string chosen = paths.front().string();
    if (!HasNDisplayExtension(chosen)) chosen += ".ndisplay";
    if (chosen.size() > kMaxNDisplayConfigPath) return std::string();
    return chosen;
}
