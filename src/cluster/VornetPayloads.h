// The small JSON payloads of the cluster's standard requests and replies, and what they are
// gathered from. Nothing here sends.
#pragma once

#include "cluster/MachineInfoJson.h"
#include "cluster/VornetCommandText.h"
#include "core/util/DisplayInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class DeviceSourceList;
class VorexaDeviceNode;


// A request's or reply's text parsed into doc and its "Data" (an object or an array) found;
// null when either fails, which is logged under "Vornet" unless quiet.
const JsonValue* ReadPayloadData(rapidjson::Document& doc, const std::string& payload, bool quiet);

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
// The longest text a Message carries, in bytes.
inline constexpr size_t kMessageTextBytes = 519;
// {"type": level, "text": text} with the text cut to 519 bytes at a character (a cut
// character would leave bytes that are no text): the Message payload.
std::string BuildMessagePayload(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string BuildMessagePayloadText(int level, std::string_view text);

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
// Of those, what this machine says of itself in every report, its DataInfo and its discovery
// announcement alike: its displays and the one showing the main window, and its asset counter.
// A machine is described the same way everywhere, so that no report of it undoes another.
void AddOwnReport(ProjectInfoInputs& inputs);
