/*
 * Lets a node graph open a project or save a copy of the current one, with the work itself done
 * through the callbacks in LogicAppLinks. The shared base class owns the path input, the file
 * dialog, the rate limit and the warning bit, while the two derived nodes supply the path check
 * and the action. An Update passes the rate limit, reads the path, refuses an unfit one and only
 * then calls its link and restarts the period. RefreshStatus repeats the same path check on its
 * own timer, so the warning also appears on a node that is not being triggered.
 */
#include "logicdata/ProjectFileNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "graph/pins/StringPins.h"
#include "logic/LogicNodeSupport.h"
#include "logicdata/LogicAppLinks.h"

#include <imgui.h>
#include <system_error>

namespace
{
constexpr int64_t kCallPeriodNs = 1'000'000'000;
constexpr const char* kProjectExtension = ".vx";
} // namespace

bool ProjectPathExists(const std::filesystem::path& path)
{
    if (path.empty()) return false;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) return false;
    return status.type() != std::filesystem::file_type::none && status.type() != std::filesystem::file_type::not_found;
}

// ---- shared part --------------------------------------------------------------------------

VProjectFileNode::VProjectFileNode(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VLayerNode(id, typeId, position), dialogRequester(std::make_shared<FileDialogRequester>())
{
    nodeFlags |= NodeFlag_PerformanceHeavy;
    CreateInLife();
    CreateOutLife();
    filePath = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "File path"));
    // Both periods start at construction, so a new node neither acts nor checks its path during
    // its first second.
    callMarkNs = statusMarkNs = LogicNowNs();
    // The dialog holds the requester weakly: a node deleted while its dialog is open gets
    // nothing.
    dialogRequester->Connect([this](const FileDialogPaths& paths) { OnProjectFileChosen(paths); });
}

VProjectFileNode::~VProjectFileNode() = default;

std::string VProjectFileNode::FilePath() const { return filePath ? filePath->GetValue() : std::string(); }

// The comparison is strict: exactly 1,000,000,000 ns after the mark is still too early. Only a
// call handed to a link moves the mark, so a refused path does not use up the period and is tried
// again on the next Update.
bool VProjectFileNode::CallRateAllows() const { return LogicNowNs() - callMarkNs > kCallPeriodNs; }

void VProjectFileNode::NoteRefusedPath(const std::string& path, const char* why)
{
    // Only the latest refused path is remembered: A, A, A logs once, but A, B, A logs three times.
    // Without this a node triggered every frame would flood the log.
    if (path == mLastRefusedPath) return;
    mLastRefusedPath = path;
    ::LogMessage("Node", LogLevel_Warning, "%s",
                 LogLineText(std::string(why) + ": \"" + path + "\"").c_str());
}

bool VProjectFileNode::RefuseUnfitPath(const std::string& path, const char* why)
{
    // The status is looked at once a second, but the path is checked as it is used: a wired path
    // computed in this frame, or one edited since the last look, must not write a project over a
    // file that is not one, nor ask to read one.
    const bool unfit = statusBits != 0 || PathIsUnfit(std::filesystem::path(path));
    if (!unfit) return false;
    // Flag a change only when the bit goes from clear to set, so repeated refusals do not report
    // it again.
    if ((statusBits & NodeStatus_IncompatibleDataType) == 0)
    {
        statusBits |= NodeStatus_IncompatibleDataType;
        statusChanged = true;
    }
    NoteRefusedPath(path, why);
    return true;
}

void VProjectFileNode::RefreshStatus()
{
    const int64_t now = LogicNowNs();
    if (now - statusMarkNs <= kCallPeriodNs) return;
    statusMarkNs = now;
    const bool wasSet = (statusBits & NodeStatus_IncompatibleDataType) != 0;
    // Clears the bit RefuseUnfitPath may have set as well; until this runs, that bit keeps
    // blocking the node even if the path has been corrected.
    statusBits = 0;
    if (PathIsUnfit(std::filesystem::path(FilePath())))
    {
        statusBits |= NodeStatus_IncompatibleDataType;
        if (!wasSet) statusChanged = true;
    }
    else if (wasSet)
    {
        statusChanged = true;
    }
}

void VProjectFileNode::OnProjectFileChosen(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty() || !filePath) return;
    std::filesystem::path chosen = paths.front();
    // "/shows/demo" becomes "/shows/demo.vx" and "/shows/" becomes "/shows/Project.vx".
    // "/shows/demo.txt" is kept as chosen, and the path check then judges it.
    if (!chosen.has_extension())
    {
        if (chosen.has_filename())
            chosen.replace_extension(kProjectExtension);
        else
            chosen /= "Project.vx";
    }
    filePath->value.Set(chosen.string());
}

void VProjectFileNode::DrawSettings()
{
    const bool open = TypeId() == kOpenProjectNodeType;
    const bool connected = filePath && !filePath->connections.empty();
    // A wire's text takes precedence over the input's own, so a browsed path would have no effect
    // while one is connected.
    ImGui::BeginDisabled(connected);
    if (ImGui::Button(open ? "Browse" : "Browse##saveprojectnode", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)))
    {
        if (open)
            ShowFileDialogAsync(FileDialog_OpenFile, dialogRequester, {}, {});
        else
            ShowFileDialogAsync(FileDialog_SaveFile, dialogRequester, {"vx"}, {});
    }
    ImGui::EndDisabled();
    ImGui::TextUnformatted("Timespan between calls: 1000ms");
    if (statusBits == 0 && ImGui::Button("Show in Explorer"))
    {
        std::filesystem::path folder = std::filesystem::path(FilePath());
        // Drop trailing separators; the root is its own parent and ends the walk.
        while (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
        // "/shows/demo.vx" opens "/shows". "/shows/demo/" is first cut to "/shows/demo", so it
        // opens "/shows" too.
        ShellOpenPathOrNotify(folder.parent_path());
    }
}

// ---- Open project file --------------------------------------------------------------------

VOpenProjectNode::VOpenProjectNode(uint32_t id, const glm::vec2& position)
    : VProjectFileNode(id, kOpenProjectNodeType, position)
{
}

bool VOpenProjectNode::PathIsUnfit(const std::filesystem::path& path) const
{
    // A missing path raises no warning here, so Update has to test for existence itself.
    if (!ProjectPathExists(path)) return false;
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(path, error) && !error;
    // Case matters: "Show.VX" is not a project file.
    return !(regular && path.extension() == kProjectExtension);
}

void VOpenProjectNode::Update(VLayerNode*)
{
    if (!CallRateAllows()) return;
    const std::string path = FilePath();
    if (path.empty()) return;
    // Must come before RefuseUnfitPath, which lets a missing path through when no warning is set.
    if (!ProjectPathExists(path))
    {
        NoteRefusedPath(path, "Open project file: no such file");
        return;
    }
    if (RefuseUnfitPath(path, "Open project file: not a project file")) return;
    LogicAppLinks& links = GetLogicAppLinks();
    if (!links.requestOpenProject) return;
    links.requestOpenProject(std::filesystem::path(path));
    callMarkNs = LogicNowNs();
}

// ---- Save project file --------------------------------------------------------------------

VSaveProjectNode::VSaveProjectNode(uint32_t id, const glm::vec2& position)
    : VProjectFileNode(id, kSaveProjectNodeType, position)
{
}

bool VSaveProjectNode::PathIsUnfit(const std::filesystem::path& path) const
{
    // Looks at the text alone, since the target need not exist yet. A bare "/shows/.vx" is unfit:
    // std::filesystem treats a leading-dot name as having no extension.
    return !path.empty() && path.extension() != kProjectExtension;
}

void VSaveProjectNode::Update(VLayerNode*)
{
    if (!CallRateAllows()) return;
    const std::string path = FilePath();
    // The path check accepts an empty path so that an unfilled node shows no warning; it has to be
    // stopped here.
    if (path.empty()) return;
    if (RefuseUnfitPath(path, "Save project file: the path does not end in .vx")) return;
    LogicAppLinks& links = GetLogicAppLinks();
    if (!links.saveProjectCopy) return;
    // A failed save is logged by the project manager; the node waits its second either way.
    links.saveProjectCopy(std::filesystem::path(path));
    callMarkNs = LogicNowNs();
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakeSaveProjectNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    // The starting-pins flag is ignored because the constructor always creates the pins.
    return CreateObject<VSaveProjectNode>(requestedId, position);
}

VLayerNode* MakeOpenProjectNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VOpenProjectNode>(requestedId, position);
}
