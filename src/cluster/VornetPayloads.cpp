/*
 * Builds the JSON texts of the cluster's requests and replies, parses received ones back, and
 * gathers the project facts they report. The writers return finished strings and leave sending to
 * their caller. What they need from the application comes through one shared set of hooks, which
 * is asked anew at each gathering, so a hook set later takes effect on the next call.
 * GatherProjectInfo collects the inputs that WriteDataInfoPayload then turns into text.
 */
#include "cluster/VornetPayloads.h"

#include "assets/VAsset.h"
#include "cluster/MachineEntry.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "platform/OutsideJson.h"
#include "stage/SceneRoot.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>



namespace
{
// {"Data": ...} with the writer's members between; the line break when asked.
template <class Fill>
std::string DataPayload(bool lineBreak, Fill fill)
{
    std::string out;
    {
        // The inner block ends the writer's life before anything else touches the string it writes
        // to.
        JsonWriter w(out, JsonWriter::CompactStyle());
        w.StartObject();
        w.Key("Data");
        w.StartObject();
        fill(w);
        w.EndObject();
        w.EndObject();
    }
    if (lineBreak) out += '\n';
    return out;
}
}  // namespace

// The result points into doc, so it is valid only while doc lives and is not parsed into again.
const JsonValue* ReadPayloadData(rapidjson::Document& doc, const std::string& payload, bool quiet)
{
    if (!vxplatform::ParseOutsideJson(doc, payload))
    {
        if (!quiet) LogMessage("Vornet", LogLevel_Warning, "Couldn't parse request");
        return nullptr;
    }
    // A text that is no object has no members to look through, not even an end.
    const rapidjson::Value* data = nullptr;
    if (doc.IsObject())
        if (const auto it = doc.FindMember("Data"); it != doc.MemberEnd()) data = &it->value;
    // A "Data" that is a plain value counts as missing: {"Data":5} gives null just as {} does.
    if (!data || !(data->IsObject() || data->IsArray()))
    {
        if (!quiet) LogMessage("Vornet", LogLevel_Warning, "Couldn't find Data object");
        return nullptr;
    }
    return data;
}

std::string WriteEmptyDataPayload()
{
    return DataPayload(true, [](JsonWriter&) {});
}

std::string WriteProjectNamePayload(const std::string& projectName)
{
    return DataPayload(true, [&](JsonWriter& w) { w.Member("Name", projectName.empty() ? std::string("Untitled") : projectName); });
}

std::string WriteLeadIdPayload(uint32_t objectCount)
{
    return DataPayload(true, [&](JsonWriter& w) {
        w.Key("LeadVXId");
        w.Uint(objectCount);
    });
}

std::string WriteDataInfoPayload(const VorexaDeviceNode& local, const ProjectInfoInputs& inputs)
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    w.Key("Data");
    // DataPayload is not used here because this call writes the whole value of "Data", its braces
    // included, whereas the displays and sources writers add members to an object already open.
    WriteProjectInfoJson(w, local, inputs);
    w.EndObject();
    return out;
}

std::string WriteDisplaysInfoPayload(const std::vector<DisplayInfo>& displays, int32_t guiDisplay)
{
    return DataPayload(false, [&](JsonWriter& w) { WriteDisplaysJson(w, displays, guiDisplay); });
}

std::string WriteDevicesInfoPayload(const DeviceSourceList* sources)
{
    return DataPayload(false, [&](JsonWriter& w) { WriteMachineSourcesJson(w, sources); });
}

std::string WriteAssetIdPayload(uint32_t assetId)
{
    return DataPayload(false, [&](JsonWriter& w) {
        w.Key("ID");
        w.Uint(assetId);
    });
}

std::string BuildMessagePayload(int level, const char* format, ...)
{
    // One byte more than a message holds, so that a cut can be seen and made at a character.
    char text[kMessageTextBytes + 2];
    va_list args;
    va_start(args, format);
    // The buffer has 521 bytes, so up to 520 bytes of text and the terminator fit. A formatted
    // text of 600 bytes arrives as 520, which is over the limit of 519 and is therefore cut below;
    // one of exactly 519 passes whole.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return BuildMessagePayloadText(level, text);
}

std::string BuildMessagePayloadText(int level, std::string_view text)
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    w.Key("type");
    w.Int(level);
    w.Member("text", text.substr(0, CharacterCutLength(text, kMessageTextBytes)));
    w.EndObject();
    return out;
}

VornetReplyFacts& GetVornetReplyFacts()
{
    static VornetReplyFacts facts;
    return facts;
}

int64_t VornetNowNs()
{
    const VornetReplyFacts& facts = GetVornetReplyFacts();
    if (facts.nowNs) return facts.nowNs();
    // Steady-clock time has no fixed calendar origin, so only differences between two readings on
    // the same machine mean anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ProjectInfoInputs GatherProjectInfo(const VorexaDeviceNode& local, const std::string& projectsFolder)
{
    const VornetReplyFacts& facts = GetVornetReplyFacts();
    ProjectInfoInputs in;
    in.fullVersionName = facts.versionText ? facts.versionText() : std::string("Unknown");
    if (facts.projectName) in.projectName = facts.projectName();
    in.notes = local.Notes();
    in.projectsFolder = projectsFolder;
    // The share's host when no channel was opened; the controller names the one it opened on.
    in.discoveryDataAddress = local.info.DataAddr;
    in.objectCount = static_cast<uint32_t>(ProjectObjectCount());
    // The list is borrowed, not copied: the inputs must be used while its owner still keeps it.
    in.sources = facts.sources ? facts.sources() : nullptr;
    AddOwnReport(in);
    if (SceneRoot* root = GetSceneRoot())
        for (const auto* list : {&root->RepositoryAssets, &root->DispersedAssets})
            for (const VAsset* asset : list->Items())
                if (asset)
                    in.assets.push_back({asset->VXId(), asset->state, asset->fileFound});
    return in;
}

void AddOwnReport(ProjectInfoInputs& in)
{
    const VornetReplyFacts& facts = GetVornetReplyFacts();
    // Without the hook the displays already in the inputs stay as they are. With it they are
    // replaced, so a second call on the same inputs doesn't list them twice.
    if (facts.displays)
    {
        in.displays.clear();
        in.guiDisplay = -1;
        facts.displays(in.displays, in.guiDisplay);
    }
    // Unlike the displays, the counter is overwritten even without a hook, and is then 0.
    in.frameCounter = facts.frameCounter ? facts.frameCounter() : 0u;
}
