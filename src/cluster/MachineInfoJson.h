// What a machine tells its cluster peers about itself: its device sources, displays, project
// and version, and the play time of media nodes that run free of the timeline. Writers append
// to an open JSON writer the caller owns; readers take peers' documents, which are outside
// input: every member is type-checked, and a wrong one is logged and read as absent.
#pragma once

#include "core/util/DisplayInfo.h"
#include "devices/DeviceSourceList.h"

#include <array>
#include <cstdint>
#include <rapidjson/document.h>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter;
using JsonValue = rapidjson::Value;

// A member of a peer's object, null when the value is no object or has no such member; the
// text of a string value, empty for anything else (absent included).
const JsonValue* PeerMember(const JsonValue& object, const char* key);
std::string PeerText(const JsonValue* value);

// One source list under key: an array of {"Addr", "Name", "Details"}. The list is consumed.
void WriteSourceEntries(JsonWriter& writer, std::string_view key, std::vector<DeviceSource> list);
// Appends one source per element of a peer's array (the list is not cleared). A member that is
// absent or not a text reads as empty; an element that is not an object is left out. Returns
// the number of elements or members refused (each logged under "Vornet").
int ReadSourceEntries(const JsonValue& array, std::vector<DeviceSource>& list);

// "Displays": [{"Data": [left, top, right, bottom, refresh]} ...], then "GUI": guiDisplay.
bool WriteDisplaysJson(JsonWriter& writer, const std::vector<DisplayInfo>& displays, int32_t guiDisplay);

// The thirteen machine-source keys in the order they are written, with their families.
struct MachineSourceKey
{
    const char* key;
    int family;
};
const std::array<MachineSourceKey, 13>& MachineSourceKeys();
// A copy of each of the device sources' lists under its key, empty lists included; without a
// source list (no device controller yet) every key gets an empty array.
void WriteMachineSourcesJson(JsonWriter& writer, const DeviceSourceList* sources);

// "\\<data address><last component of the projects folder>\": how peers reach this machine's
// cluster projects folder. "/shows/Vornet" at 10.0.0.5 gives "\\10.0.0.5\Vornet\".
std::string ProjectsSharePath(const std::string& projectsFolder, const std::string& dataAddress);

// One asset as the project information lists it.
struct AssetPresenceRecord
{
    uint32_t id = 0;
    int32_t loadState = 0;
    int32_t fileStatus = 0;  // 0 not found, 1 on a fixed local drive, 2 on any other drive
};

// What the project information is written from; the machine entry writes its own identity.
struct ProjectInfoInputs
{
    std::string fullVersionName;
    std::string projectName;  // empty: "Untitled"
    std::string notes;
    std::vector<DisplayInfo> displays;
    int32_t guiDisplay = -1;
    std::string projectsFolder;
    std::string discoveryDataAddress;  // the data address of the last discovery start
    uint32_t objectCount = 0;
    uint32_t frameCounter = 0;
    const DeviceSourceList* sources = nullptr;
    std::vector<AssetPresenceRecord> assets;  // the second asset list first, then the first
    // A Primary that still listens before it claims the role says so ("Listening": true,
    // written last and only then).
    bool listeningForPrimary = false;
};
class VorexaDeviceNode;
// One whole object: the local entry's identity, then "FullVersionName", "Project", "Notes",
// "Displays", "GUI", "VNPP", "LeadVXId", "AssetsUpdateId", the machine sources, "AssetList"
// (and "Listening" while a Primary listens before it claims).
bool WriteProjectInfoJson(JsonWriter& writer, const VorexaDeviceNode& local, const ProjectInfoInputs& inputs);

// An object event a peer relayed ({"Sender": id, "IO": pin index, "Event": name}, as
// SendObjectEvent writes it); "IO" absent means no pin (-1).
struct ObjectEventRecord
{
    uint32_t sender = 0;
    int32_t pinIndex = -1;
    std::string event;
};
// False, with a log line, when "Sender" is not an unsigned 32-bit number, "Event" not a text
// or "IO" present but not a 32-bit integer.
bool ReadObjectEventJson(const JsonValue& value, ObjectEventRecord& out);

// A free-running media node's play state as a sync frame brings it.
struct FreeRunRecord
{
    int32_t objectId = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateNumerator = 1;
    int32_t rateDenominator = 1;
};
// The play time of the first record of the id: true and seconds set; false leaves seconds. A
// record with no rate numerator counts its whole seconds only.
bool GetFreeRunTime(const std::vector<FreeRunRecord>& records, int32_t id, float& seconds);

// The media nodes whose play time runs free of the timeline, in the order they began; the
// Primary sends their times with every sync frame. Nodes are kept by identity only.
class FreeRunNodeList
{
public:
    // Appends unless listed; the attach line is logged either way.
    void Register(const void* node, const std::string& name);
    // Removes the first occurrence, keeping the order; the detach line is logged either way.
    void Unregister(const void* node, const std::string& name);
    const std::vector<const void*>& Nodes() const { return mNodes; }

private:
    std::vector<const void*> mNodes;
};

// Parses a peer's JSON text; a text that does not parse is logged under "Vornet" with source.
bool ParsePeerJson(rapidjson::Document& document, std::string_view text, const std::string& source);
