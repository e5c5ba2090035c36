// Device, network and cluster vocabulary: machine roles, run-on modes, projector (PJLink)
// commands, device type names, Deltacast video standards, the Unreal Engine link choices and
// supported engine versions, the DMX pixel calculation methods and the note names.
// The cluster command names have their own file (VornetCommandNames.h).
#pragma once

#include "core/object/vocabulary/LabelTable.h"
#include "core/util/FileDialogService.h"
#include "core/util/MachineSelection.h"  // AutoWorkMode, with the work-on selection it belongs to

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum NodeRole : int32_t
{
    NodeRole_Primary = 0,
    NodeRole_Secondary = 1,
    NodeRole_Backup = 2,
    NodeRole_Editor = 3,
};

enum UERenderSyncPolicy_ : int32_t
{
    UERenderSyncPolicy_Ethernet = 0,
    UERenderSyncPolicy_NVIDIA = 1,
    UERenderSyncPolicy_None = 2,
};

enum ULinkEngine_ : int32_t
{
    ULinkEngine_VorexaToNotch = 0,
    ULinkEngine_VorexaToUE = 1,
    ULinkEngine_VorexaToUELiveLink = 2,
    ULinkEngine_NotchToVorexa = 3,
    ULinkEngine_VorexaToUEV2 = 4,
};

enum DMXPixelCalcMethod_ : int32_t
{
    DMXPixelCalcMethod_Luminance = 0,
    DMXPixelCalcMethod_Average = 1,
    DMXPixelCalcMethod_Maximum = 2,
    DMXPixelCalcMethod_Minimum = 3,
};

extern const LabelTable<4> NodeRoleLabels;
extern const LabelTable<2> AutoWorkModeLabels;
extern const LabelTable<34> PJLinkCommandLabels;

// The first 14 PJLink commands change the projector; the rest are queries.
inline constexpr int PJLinkCommandFirstQuery = 14;

// Position = device type id minus DeviceTypeIdBase; value = the device type id.
inline constexpr int32_t DeviceTypeIdBase = 10000;
extern const LabelTable<40> DeviceTypeName;

// Name of a device type id, or null for an id outside the table.
inline const char* DeviceTypeNameOf(int32_t typeId) { return LabelAt(DeviceTypeName, typeId - DeviceTypeIdBase); }

// Deltacast VideoMasterHD standard number -> the name of the library's constant, in key order.
extern std::map<int32_t, const char*> DeltacastVideoStandardNames;

// The "type" of the "renderSyncPolicy" object of the nDisplay configuration is the label itself.
extern const LabelTable<3> UERenderSyncPolicyLabels;
extern const LabelTable<5> ULinkEngineLabels;

struct DMXPixelCalcMethodInfo
{
    const char* description;
    const char* name;
    int32_t value;
};

extern const std::array<DMXPixelCalcMethodInfo, 4> DMXPixelCalcMethodTable;

extern const LabelTable<12> NoteNameLabels;

// One supported Unreal Engine version and the path of its editor executable. The path buffer keeps
// the size the preference code and the bridge expect: at most 519 bytes of UTF-8 and a NUL.
struct UnrealEngineVersion
{
    static constexpr std::size_t EditorPathCapacity = 520;

    explicit UnrealEngineVersion(int32_t version);
    UnrealEngineVersion(const UnrealEngineVersion&) = delete;
    UnrealEngineVersion& operator=(const UnrealEngineVersion&) = delete;

    // Stores a path into editorPath; a path that does not fit is refused with a log line and the
    // old path is kept (a cut path would name the wrong file).
    bool SetEditorPath(const std::string& utf8Path);

    // The handler of the file dialog's chosen paths: takes the first path, stores it and writes
    // the preference "<name>_path". The file-dialog service calls it on the main thread.
    void OnPathChosen(const std::vector<std::filesystem::path>& paths);

    // "<name>_path", the preference that holds editorPath.
    std::string PreferenceName() const { return name + "_path"; }

    int32_t version = 0;
    std::string name;
    std::array<char, EditorPathCapacity> editorPath{};
    // The requester the browse button hands to the file dialog; its slot is OnPathChosen. The
    // dialog holds it weakly, so a result that arrives after the entry was freed is dropped.
    std::shared_ptr<FileDialogRequester> pathRequester;
};

// How a chosen editor path reaches the preferences: (preference name, UTF-8 value). Filled in by
// the start-up once the preferences exist; without it a chosen path is only kept in memory.
void SetUnrealEditorPathPreferenceWriter(std::function<void(const std::string&, const std::string&)> writer);

extern std::vector<std::unique_ptr<UnrealEngineVersion>> UnrealEngineVersionList;
inline constexpr int UnrealEngineVersionCount = 6;
// Name of an engine version, or null outside the list of names.
const char* UnrealEngineVersionName(int32_t version);

void BuildDeltacastVideoStandardNames();
void BuildUnrealEngineVersionList();
