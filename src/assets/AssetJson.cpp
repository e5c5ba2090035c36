// The asset members as they travel in JSON, with the keys of older project files.
#include "assets/AssetFactory.h"
#include "assets/AssetFileNames.h"
#include "assets/AssetHooks.h"
#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/object/UndoController.h"
#include "core/util/Logger.h"
#include "core/util/MachineSelection.h"
#include "core/util/TextConversion.h"

#include <rapidjson/document.h>

namespace
{
// A project being read: the undo history is suspended for the load.
bool ProjectLoading()
{
    const UndoController* undo = GetUndoController();
    return undo && undo->HistorySuspended();
}
void FlushLog()
{
    if (Logger* logger = GetLogger()) logger->FlushToFile();
}

bool VideoAssetHoldsDmxIndex(const VAsset* self, int index)
{
    if (GetAssetHooks().videoAssetHoldsDmxIndex) return GetAssetHooks().videoAssetHoldsDmxIndex(self, index);
    for (VXObject* object : AllObjects())
    {
        if (object == self || object->VXType != VXType_Asset) continue;
        VAsset* asset = dynamic_cast<VAsset*>(object);
        if (asset && asset->Type == AssetKind_Video && asset->DMXIndex.Value() == index) return true;
    }
    return false;
}

// A version made from a bare path takes the pending id without being queued.
VXAssetVersion* VersionFromStoredPath(const std::string& utf8)
{
    EnterFreshIdScope();
    VXAssetVersion* version = CreateAssetVersionWithNewId(Utf8ToPath(utf8));
    LeaveFreshIdScope();
    return version;
}
}

void VAsset::WriteJson(JsonWriter& writer)
{
    writer.Member("Name", Name.Text());
    writer.Key("Type");
    writer.Int(Type);
    writer.Key("Repo");
    writer.Bool(Repo);
    writer.Member("Path", PathToUtf8(Repo ? currentPath.filename() : currentPath));
    writer.Key("DMXIndex");
    writer.Int(DMXIndex.Value());
    if (VXAssetCollection* parent = Parent.Value())
    {
        writer.Key("Parent");
        writer.Uint(parent->VXId());
    }
    writer.Key("WorkOn");
    writer.StartArray();
    for (const std::string& name : WorkOn.Items()) writer.String(name);
    writer.EndArray();
    writer.Key("AutoWorkMode");
    writer.Int(AutoWorkMode.Value());
    writer.Key("Versions");
    writer.StartArray();
    for (VXAssetVersion* version : Versions)
    {
        writer.StartObject();
        WriteObjectIdentity(*version, writer);
        version->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("VIndex");
    writer.Int(VIndex.Value());
    writer.Key("Data");
    WriteDataJson(writer);
}

void VAsset::ReadJson(const JsonValue& json)
{
    std::string text;
    const bool named = ReadJsonString("Name", json, text);
    if (named) Name.SetText(text);

    int dmx = -1;
    if (ReadJsonInt("DMXIndex", json, dmx))
    {
        if (!VideoAssetHoldsDmxIndex(this, dmx)) DMXIndex.SetSilently(dmx);
        else if (dmx != -1)
            LogMessage("DMX Index", LogLevel_Warning, "DMX index \"%d\" for \"%s\" is already taken.", dmx, Name.Text());
    }

    if (const JsonValue* runOn = FindJsonMember("RunOn", json); runOn && runOn->IsArray())
        for (const JsonValue& e : runOn->GetArray())
            if (e.IsString())
                if (MachineEntry* machine = FindMachineByName(e.GetString())) WorkOn.AppendSilently(machine->MachineName());
    if (const JsonValue* workOn = FindJsonMember("WorkOn", json); workOn && workOn->IsArray())
        for (const JsonValue& e : workOn->GetArray())
            if (e.IsString())
            {
                MachineEntry* machine = FindMachineByName(e.GetString());
                if (machine && machine->MachineName() == e.GetString()) WorkOn.AppendSilently(e.GetString());
            }

    int mode = 1;
    if (const JsonValue* autoWorkOn = FindJsonMember("AutoWorkOn", json))
        mode = autoWorkOn->IsBool() && autoWorkOn->GetBool() ? 0 : 1;
    else
        ReadJsonInt("AutoWorkMode", json, mode);
    AutoWorkMode.SetSilently(mode);

    const JsonValue* versions = FindJsonMember("Versions", json);
    const JsonValue* vpaths = FindJsonMember("VPaths", json);
    if (versions && versions->IsArray())
    {
        for (const JsonValue& e : versions->GetArray())
            if (e.IsObject())
                if (VXAssetVersion* version = CreateAssetVersionFromJson(e)) Versions.Items().push_back(version);
    }
    else if (vpaths && vpaths->IsArray() && !vpaths->Empty())
    {
        for (const JsonValue& e : vpaths->GetArray())
            if (e.IsString()) Versions.Items().push_back(VersionFromStoredPath(e.GetString()));
    }
    int vindex = VIndex.Value();
    if (ReadJsonInt("VIndex", json, vindex)) VIndex.SetSilently(vindex);
    if (Versions.Empty() && ReadJsonString("Path", json, text)) Versions.Items().push_back(VersionFromStoredPath(text));

    GetCurrentVersion(true);
    baseName = assetnames::ParseVersionAndProxy(currentPath).baseName;
    // A record without a name (a file edited by hand) is named after its file, as an asset
    // made from the file is: an empty name left the lists blank and layers made from it
    // unnamed.
    if (!named) Name.SetText(baseName);

    bool flag = false;
    int localRepo = 0;
    if (ReadJsonBool("Repository", json, flag))
    {
        if (flag) Repo = true;
    }
    else if (ReadJsonInt("LocalRepo", json, localRepo))
    {
        if (localRepo == 1) Repo = true;
    }
    else if (ReadJsonBool("Repo", json, flag))
    {
        Repo = flag;
    }

    if (const JsonValue* data = FindJsonMember("Data", json); data && (data->IsObject() || data->IsArray()))
        ReadDataJson(*data);
}

VAsset* CreateAssetForFile(const std::filesystem::path& path)
{
    return CreateAssetOfKind(AssetKindFromPath(path), FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr), path);
}

VAsset* CreateAssetFromJson(uint32_t requestedId, const JsonValue& json)
{
    std::string text;
    const JsonValue* pathValue = FindJsonMember("Path", json);
    if (!pathValue) return nullptr;
    if (pathValue->IsString()) text = pathValue->GetString();
    if (text.empty())
        if (const JsonValue* vpaths = FindJsonMember("VPaths", json); vpaths && vpaths->IsArray())
            for (const JsonValue& e : vpaths->GetArray())
                if (e.IsString() && e.GetStringLength() > 0)
                {
                    text = e.GetString();
                    break;
                }
    const std::filesystem::path path = Utf8ToPath(text);
    const bool loading = ProjectLoading();
    if (loading)
    {
        LogMessage("Asset", LogLevel_Info, "Creating reference for \"%s\"", PathToUtf8(path.filename()).c_str());
        FlushLog();
    }
    int kind = 0;
    if (!ReadJsonInt("Type", json, kind))
    {
        if (path.empty()) return nullptr;
        kind = AssetKindFromPath(path);
    }
    VAsset* asset = CreateAssetOfKind(kind, requestedId, std::filesystem::path());
    if (!asset)
    {
        if (loading)
        {
            LogMessage("Asset", LogLevel_Info, "Failed to create reference");
            FlushLog();
        }
        return nullptr;
    }
    asset->ReadJson(json);
    return asset;
}

VAsset* ReadAssetFromJson(const JsonValue& json)
{
    ReaderId rid = ChooseReaderId(json);
    if (!rid.create) return nullptr;
    VAsset* asset = CreateAssetFromJson(rid.id, json);
    if (asset && rid.key) asset->SetKey(rid.key);
    return asset;
}
