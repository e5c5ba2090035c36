#include "stage/outputs/EdidManagement.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/Paths.h"
#include "core/util/StringHelpers.h"
#include "platform/DisplayEdid.h"
#include "platform/EdidWriter.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace
{
constexpr size_t kMaxStemLength = 64;
constexpr size_t kMaxExtensionLength = 16;
// A request names a position, an owner address and one file name: a few hundred bytes. A peer's
// text longer than this is no request and is not parsed at all.
constexpr size_t kMaxRequestBytes = 64 * 1024;

bool IsStemCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool IsExtensionCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::vector<std::vector<vxplatform::DrmConnector>> Cards()
{
    return vxplatform::DrmCardsInOrder(GetEdidPlatformHooks().drmFolder);
}

std::string Command(int card, int display) { return "-gpu " + std::to_string(card) + " -disp " + std::to_string(display); }

// A file of the folder itself: a bare name resolves inside it, and this holds it to that.
bool InsideFolder(const std::filesystem::path& folder, const std::filesystem::path& file)
{
    auto normal = [](std::filesystem::path p) {
        p = p.lexically_normal();
        return p.has_filename() ? p : p.parent_path();
    };
    return normal(file).parent_path() == normal(folder);
}

// A path that would break the run file's one-line commands.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string DeviceNameAt(glm::ivec2 position)
{
    const EdidPlatformHooks& hooks = GetEdidPlatformHooks();
    if (hooks.displayNameAt) return hooks.displayNameAt(position);
    const std::vector<vxapp::RandrOutput> outputs = hooks.randrOutputs ? hooks.randrOutputs() : vxapp::ListRandrOutputs();
    return MatchDisplayConnector(position, outputs, vxplatform::ListDrmConnectors(hooks.drmFolder));
}

// The connector's own part of its name: "HDMI-A-1" of "card0-HDMI-A-1".
std::string ConnectorPart(const vxplatform::DrmConnector& c)
{
    return c.name.size() > c.card.size() + 1 ? c.name.substr(c.card.size() + 1) : c.name;
}

// Upper case without dashes, the kernel's "HDMI-A" read as RandR's "HDMI".
std::string NameKey(std::string name)
{
    std::string key;
    for (char ch : name)
        if (ch != '-') key += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    if (key.rfind("HDMIA", 0) == 0) key.erase(4, 1);
    return key;
}

std::string& HelperFolder()
{
    static std::string folder;
    return folder;
}

void CarryOutRunFile()
{
    if (const auto& written = GetEdidPlatformHooks().runFileWritten) written();
}

void LogResult(const char* action, bool ok)
{
    if (ok) LogMessage("EDID", LogLevel_Info, "\"%s\" executed", action);
    else LogMessage("EDID", LogLevel_Warning, "Failed to execute \"%s\"", action);
}

bool RefuseName(const std::string& name)
{
    if (IsBareEdidName(name)) return false;
    LogMessage("EDID", LogLevel_Warning, "Refused EDID name \"%s\": use 1 to 64 letters, digits, _ or -",
               CutTextAtCharacter(name, 80).c_str());
    return true;
}

const MachineEntry* LocalMachineEntry()
{
    std::vector<MachineEntry*>& list = MachineEntryList();
    return list.empty() ? nullptr : list.front();
}
}  // namespace

EdidPlatformHooks& GetEdidPlatformHooks()
{
    static EdidPlatformHooks hooks;
    return hooks;
}

bool SameConnectorName(const std::string& randrName, const std::string& connectorName)
{
    return !randrName.empty() && NameKey(randrName) == NameKey(connectorName);
}

std::string MatchDisplayConnector(glm::ivec2 position, const std::vector<vxapp::RandrOutput>& outputs,
                                  const std::vector<vxplatform::DrmConnector>& connectors)
{
    // The output lit at the position (the last one, when two show the same place).
    const vxapp::RandrOutput* output = nullptr;
    for (const vxapp::RandrOutput& o : outputs)
        if (o.active && o.x == position.x && o.y == position.y) output = &o;
    if (!output) return {};
    std::vector<const vxplatform::DrmConnector*> found;
    for (const vxplatform::DrmConnector& c : connectors)
    {
        if (!c.connected) continue;
        if (!output->edid.empty())
        {
            if (c.edid == output->edid) found.push_back(&c);
            continue;
        }
        if (!SameConnectorName(output->name, ConnectorPart(c))) continue;
        const bool offersSize =
            c.modes.empty() || std::any_of(c.modes.begin(), c.modes.end(), [&](const std::pair<int, int>& m) {
                return (m.first == output->width && m.second == output->height) ||
                       (m.first == output->height && m.second == output->width);
            });
        if (offersSize) found.push_back(&c);
    }
    // Two displays of one make and model may report the same EDID: the name tells them apart.
    if (found.size() > 1 && !output->edid.empty())
    {
        std::vector<const vxplatform::DrmConnector*> named;
        for (const vxplatform::DrmConnector* c : found)
            if (SameConnectorName(output->name, ConnectorPart(*c))) named.push_back(c);
        found = std::move(named);
    }
    return found.size() == 1 ? found.front()->name : std::string();
}

void InstallEdidHelper()
{
    EdidPlatformHooks& hooks = GetEdidPlatformHooks();
    hooks.notifyHelper = [](const std::string& folder) { HelperFolder() = folder; };
    hooks.runFileWritten = [] {
        const std::string folder = HelperFolder();
        if (folder.empty())
        {
            LogMessage("EDID", LogLevel_Warning, "No EDIDs folder: the run file is not carried out");
            return;
        }
        const EdidPlatformHooks& now = GetEdidPlatformHooks();
        const std::filesystem::path runFile = std::filesystem::path(folder) / kEdidRunFileName;
        for (const vxplatform::EdidCommandResult& r :
             vxplatform::CarryOutEdidRunFile(runFile, vxplatform::EdidWriterFolders{now.drmFolder, now.debugFolder}))
            LogMessage("EDID", r.done ? LogLevel_Info : LogLevel_Warning, "%s", r.text.c_str());
        // One-shot: carried out once, the commands go.
        std::error_code ignored;
        std::filesystem::remove(runFile, ignored);
    };
}

void UninstallEdidHelper()
{
    EdidPlatformHooks& hooks = GetEdidPlatformHooks();
    hooks.notifyHelper = nullptr;
    hooks.runFileWritten = nullptr;
    HelperFolder().clear();
}

bool IsBareEdidName(const std::string& name)
{
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    if (stem.empty() || stem.size() > kMaxStemLength || !std::all_of(stem.begin(), stem.end(), IsStemCharacter)) return false;
    if (dot == std::string::npos) return true;
    const std::string ext = name.substr(dot + 1);
    return !ext.empty() && ext.size() <= kMaxExtensionLength && std::all_of(ext.begin(), ext.end(), IsExtensionCharacter);
}

std::string EdidFileNameFor(const std::string& name) { return name.substr(0, name.find('.')) + ".txt"; }

// ---- EdidManager ------------------------------------------------------------------------------

EdidManager& GetEdidManager()
{
    static EdidManager manager;
    return manager;
}

bool EdidManager::FindDisplay(const std::string& deviceName, int& card, int& display) const
{
    if (deviceName.empty()) return false;
    const auto cards = Cards();
    bool found = false;
    for (size_t g = 0; g < cards.size(); ++g)
        for (size_t d = 0; d < cards[g].size() && d < static_cast<size_t>(kMaxEdidDisplaysPerCard); ++d)
            if (cards[g][d].name == deviceName)
            {
                card = static_cast<int>(g);
                display = static_cast<int>(d);
                found = true;
            }
    return found;
}

bool EdidManager::WriteRunFile(const std::string& text) const
{
    std::ofstream out(Folder / kEdidRunFileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

bool EdidManager::Export(const std::string& deviceName, const std::string& edidName)
{
    int g = 0, d = 0;
    if (Folder.empty() || !IsBareEdidName(edidName) || !FindDisplay(deviceName, g, d)) return false;
    const std::filesystem::path file = Folder / EdidFileNameFor(edidName);
    const std::string path = file.string();
    if (HasLineBreak(path) || !InsideFolder(Folder, file)) return false;
    return WriteRunFile(Command(g, d) + " -export " + path);
}

bool EdidManager::Load(const std::string& deviceName, const std::filesystem::path& edidFile)
{
    int g = 0, d = 0;
    if (Folder.empty() || !FindDisplay(deviceName, g, d)) return false;
    const std::string path = edidFile.string();
    if (HasLineBreak(path) || !InsideFolder(Folder, edidFile)) return false;
    return WriteRunFile(Command(g, d) + " -load " + path);
}

bool EdidManager::Unload(const std::string& deviceName)
{
    int g = 0, d = 0;
    if (Folder.empty() || !FindDisplay(deviceName, g, d)) return false;
    return WriteRunFile(Command(g, d) + " -unload");
}

bool EdidManager::UnloadAll()
{
    if (Folder.empty()) return false;
    const auto cards = Cards();
    std::string text;
    for (size_t g = 0; g < cards.size(); ++g)
        for (size_t d = 0; d < cards[g].size() && d < static_cast<size_t>(kMaxEdidDisplaysPerCard); ++d)
            if (!cards[g][d].edid.empty()) text += Command(static_cast<int>(g), static_cast<int>(d)) + " -unload\n";
    return WriteRunFile(text);
}

// ---- the operations of the user interface and of the requests -----------------------------

std::string MakeDefaultEdidName(glm::ivec2 position, const MachineEntry* machine)
{
    // The offered name must be one the export takes: any other letter of the machine's name (a
    // peer announces its name as it likes) becomes "_", and a long machine name gives way to
    // the device, which tells the displays of one machine apart.
    auto clean = [](std::string text) {
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '/' || c == '\\' || c == ':' || c == '.'; }),
                   text.end());
        for (char& c : text)
            if (!IsStemCharacter(c)) c = '_';
        return text;
    };
    std::string name = clean(machine ? machine->MachineName() : std::string());
    std::string device = clean(DeviceNameAt(position));
    if (!device.empty())
    {
        device = "_" + device;
        if (device.size() > kMaxStemLength) device.resize(kMaxStemLength);
    }
    if (name.size() + device.size() > kMaxStemLength) name.resize(kMaxStemLength - device.size());
    return name + device;
}

void ExportEdidLocal(glm::ivec2 position, const std::string& edidName)
{
    if (RefuseName(edidName)) return;
    const std::string device = DeviceNameAt(position);
    if (device.empty()) return;
    const bool written = GetEdidManager().Export(device, edidName);
    LogResult("Export", written);
    if (written) CarryOutRunFile();
}

void LoadEdidLocal(glm::ivec2 position, const std::string& fileName)
{
    if (RefuseName(fileName)) return;
    const std::string device = DeviceNameAt(position);
    std::filesystem::path folder;
    if (device.empty() || !GetProjectSubfolder(folder, "EDIDs", true)) return;
    const bool written = GetEdidManager().Load(device, folder / fileName);
    LogResult("Load", written);
    if (written) CarryOutRunFile();
}

void UnloadEdidLocal(glm::ivec2 position)
{
    const std::string device = DeviceNameAt(position);
    const bool written = !device.empty() && GetEdidManager().Unload(device);
    LogResult("Unload", written);
    if (written) CarryOutRunFile();
}

void UnloadAllEdidsLocal()
{
    const bool written = GetEdidManager().UnloadAll();
    LogResult("Unload", written);
    if (written) CarryOutRunFile();
}

void WriteForeignEdidPlaceholder(const std::string& edidName)
{
    if (RefuseName(edidName)) return;
    std::filesystem::path folder;
    if (!GetProjectSubfolder(folder, "EDIDs", true)) return;
    const std::filesystem::path file = folder / EdidFileNameFor(edidName);
    if (!InsideFolder(folder, file)) return;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << kForeignEdidText;
}

bool BuildEdidRequest(int type, glm::ivec2 position, const MachineEntry* owner, const std::string& arg0, std::string& out)
{
    out.clear();
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    w.Key("Data");
    w.StartObject();
    w.Key("Type");
    w.Int(type);
    w.Key("Display");
    w.StartArray();
    w.Int(position.x);
    w.Int(position.y);
    w.EndArray();
    w.Member("Owner", owner ? owner->DataAddr() : std::string());
    w.Member("ARG0", arg0);
    w.EndObject();
    w.EndObject();
    return true;
}

void NotifyEdidHelper(const std::filesystem::path& folder)
{
    GetEdidManager().Folder = folder;
    if (const auto& notify = GetEdidPlatformHooks().notifyHelper) notify(folder.string());
}

bool HandleEdidRequest(const std::string& text)
{
    rapidjson::Document doc;
    bool readable = text.size() <= kMaxRequestBytes;
    if (!readable)
        LogMessage("Vornet", LogLevel_Warning, "EDID request: %zu bytes, more than the %zu a request may have", text.size(),
                   kMaxRequestBytes);
    else
        readable = vxplatform::ParseOutsideJson(doc, text, "Vornet", "EDID request");
    if (!readable)
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't parse request");
        return false;
    }
    const JsonValue* data = doc.IsObject() ? FindJsonMember("Data", doc) : nullptr;
    if (!data || !(data->IsObject() || data->IsArray()))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't find Data object");
        return false;
    }
    int type = 0;
    std::string owner, arg0;
    const JsonValue* display = FindJsonMember("Display", *data);
    if (!ReadJsonInt("Type", *data, type) || !display || !display->IsArray() || display->Size() != 2 ||
        !(*display)[0].IsNumber() || !(*display)[1].IsNumber() || !ReadJsonString("Owner", *data, owner) ||
        !ReadJsonString("ARG0", *data, arg0))
        return false;
    const glm::ivec2 position(SaturatingInt32((*display)[0].GetDouble()), SaturatingInt32((*display)[1].GetDouble()));
    const MachineEntry* local = LocalMachineEntry();
    const bool mine = local && owner == local->DataAddr();
    switch (type)
    {
    case EdidRequest_Export:
        if (mine) ExportEdidLocal(position, arg0);
        else WriteForeignEdidPlaceholder(arg0);
        break;
    case EdidRequest_Load:
        if (mine) LoadEdidLocal(position, arg0);
        break;
    case EdidRequest_Unload:
        if (!mine) break;
        if (arg0 == "All") UnloadAllEdidsLocal();
        else UnloadEdidLocal(position);
        break;
    default: break;
    }
    return true;
}
