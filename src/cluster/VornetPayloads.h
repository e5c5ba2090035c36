// The texts of the cluster's commands: how a command and its payload become one message, so
// that a "|" inside a payload can never cut it into pieces or start another command, and the
// small JSON payloads of the standard requests and replies. Nothing here sends.
#pragma once

#include "cluster/MachineInfoJson.h"
#include "core/util/DisplayInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class DeviceSourceList;
class VorexaDeviceNode;

namespace vornet
{
// The pieces a received message is split into are separated by this character.
inline constexpr char kPieceSeparator = '|';

// Every "|" of a JSON text as the escape \u007c. In JSON a "|" can only stand inside a string,
// and every reader decodes the escape back, so the document reads the same.
std::string EscapeJsonBars(std::string_view json);

// How many pieces after its name a command takes on the wire: Update three, DDD two, the rest
// one.
int CommandPieces(int index);

// The message of a command: its name, "|", the payload and "|". The last piece of the payload
// (the whole payload for one-piece commands) may hold no "|": in a JSON payload (one that
// starts with "{" or "[") each is escaped; a plain text that holds one is refused. Update
// payloads must be "U" or "R", "|", a decimal count, "|", then the record; DDD payloads a
// decimal device id, "|", then the JSON (a closing "|" and line break are kept as they are).
// False, with the reason in error, for a name outside the table or a payload refused.
bool BuildCommandText(int index, std::string_view payload, std::string& text, std::string& error);

// Commands whose sending is not logged.
bool IsSilentCommand(int index);

// The period of the per-frame report to the Primary for the "RTFrequency" setting:
// 0 100 ms, 1 250 ms, 3 1000 ms, anything else 500 ms.
int HeartbeatPeriodMs(int32_t setting);
}  // namespace vornet

// {"Data":{}} and a line break: the DataGet request.
std::string WriteEmptyDataPayload();
// {"Data":{"Name": name, or "Untitled" for none}} and a line break: the OpenProject request.
std::string WriteProjectNamePayload(const std::string& projectName);
// {"Data":{"LeadVXId": count}} and a line break: the OpenConf reply.
std::string WriteLeadIdPayload(uint32_t objectCount);
// {"Data": the project information}: the DataInfo reply.
std::string WriteDataInfoPayload(const VorexaDeviceNode& local, const ProjectInfoInputs& inputs);
// {"Data":{"Displays": ..., "GUI": ...}}: the DisplaysInfo reply.
std::string WriteDisplaysInfoPayload(const std::vector<DisplayInfo>& displays, int32_t guiDisplay);
// {"Data":{the thirteen machine-source keys}}: the DevicesInfo reply.
std::string WriteDevicesInfoPayload(const DeviceSourceList* sources);
// {"Data":{"ID": the asset's VXId, 0 for none}}: the AssetReload request.
std::string WriteAssetIdPayload(uint32_t assetId);
// {"type": level, "text": text} with the text cut to 519 characters: the Message payload.
std::string BuildMessagePayload(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What the replies and reports read of the application. Each hook left empty gives the stated
// default.
struct VornetReplyFacts
{
    // The open project's name; default empty ("Untitled").
    std::function<std::string()> projectName;
    // The program's full version text; default "Unknown".
    std::function<std::string()> versionText;
    // The window system's displays and the index of the one showing the main window; default
    // none and -1.
    std::function<void(std::vector<DisplayInfo>&, int32_t&)> displays;
    // The device controller's source lists; default none (empty lists).
    std::function<const DeviceSourceList*()> sources;
    // The application's frame counter; default 0.
    std::function<uint32_t()> frameCounter;
    // The measured drawing rate and update-loop rate; default 0 and 1.
    std::function<double()> drawRate;
    std::function<double()> loopRate;
    // The project's heartbeat setting ("RTFrequency"); default 2 (500 ms).
    std::function<int32_t()> heartbeatSetting;
    // Steady-clock nanoseconds; default the steady clock. Tests step it.
    std::function<int64_t()> nowNs;
};
VornetReplyFacts& GetVornetReplyFacts();
int64_t VornetNowNs();

// The project information of this machine as the facts and the scene give it: the assets of
// the scene root's repository list, then its dispersed list.
ProjectInfoInputs GatherProjectInfo(const VorexaDeviceNode& local, const std::string& projectsFolder);
