// Workspace files: the XML form of a window layout, its conversion to the settings text that
// Dear ImGui and the dock layer load, and the capture of the live settings back into a file.
#pragma once

#include "ui/WindowRegistryTable.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rapidxml {
template <class Ch> class xml_node;
template <class Ch> class xml_document;
}  // namespace rapidxml

constexpr int kToolbarSectionCount = 5;  // settings, transform, objects, Okul, tools

// What a workspace carries besides the settings text, as seen by the conversion. The
// workspace manager keeps it in step with the registry, the timeline editor, the Objects
// window and the viewport toolbar.
struct WorkspaceUiState
{
    std::array<bool, kWindowRegistryRowCount> open{};        // open flags of the registry windows
    std::array<bool, kWindowRegistryRowCount> resizeDrag{};  // resize-drag state of their window states
    float timelineSplit = 0.5f;
    int canvasColumnCount = 3;
    std::array<bool, kToolbarSectionCount> toolbar{true, true, true, false, true};
    std::optional<bool> twoScreens;  // the current workspace's flag, when it is listed
};

// Records of the live settings text, every value exactly as found in its line.
struct LayoutWindowRecord
{
    std::string name, pos, size, collapsed, dockId;
    // From the window's "[WindowState]" entry; empty when it has none (not pinned, no fold
    // place), and then not written into the file.
    std::string pinned, foldPos;
};

struct DockNodeRecord
{
    int kind = 0;  // 1 for a node line without "Parent"
    std::string id, parent, sizeRef, args;
};

struct DockSpaceRecord
{
    std::string id, window, pos, size, args;
    std::vector<DockNodeRecord> nodes;
};

// Converts a workspace file and applies it: loads the settings text into Dear ImGui, opens
// exactly the listed windows, sets the canvas column count. False when the text is not a
// valid workspace; nothing is loaded then.
bool ApplyWorkspaceXml(const std::string& xml, WorkspaceUiState& state);

// The conversion alone. The timeline split and the toolbar flags are stored into `state`
// as they are read.
bool ParseWorkspaceXml(const std::string& xml, std::string& ini, std::vector<int>& openIndices,
                       int& canvasColumnCount, WorkspaceUiState& state);

void ReadWorkspaceSettings(int& canvasColumnCount, rapidxml::xml_node<char>* settings, WorkspaceUiState& state);
void WriteWorkspaceSettings(int canvasColumnCount, rapidxml::xml_document<char>& document,
                            rapidxml::xml_node<char>* settings, const WorkspaceUiState& state);

// Captures Dear ImGui's current settings: open registry windows, window records, dock space.
void ParseImGuiIni(std::vector<LayoutWindowRecord>& windows, DockSpaceRecord& dockSpace,
                   std::vector<int>& openIndices, WorkspaceUiState& state);
// The text part of the capture; `openTitles` are the titles of the open registry windows.
void ParseLayoutIniText(const std::string& ini, const std::vector<std::string>& openTitles,
                        std::vector<LayoutWindowRecord>& windows, DockSpaceRecord& dockSpace);

// Fills an empty document with <setup>; window records are consumed.
void BuildWorkspaceXml(rapidxml::xml_document<char>& document, std::vector<LayoutWindowRecord>& windows,
                       const DockSpaceRecord& dockSpace, const std::vector<int>& openIndices,
                       const WorkspaceUiState& state);

// The live layout as workspace file text (RapidXML's default printing).
std::string CaptureWorkspaceXml(WorkspaceUiState& state);

// Writes the live layout to `path` (atomically; parent folders created). False, with a log
// line, when it cannot be written; the old file is then left as it was.
bool SaveWorkspaceFile(const std::filesystem::path& path, WorkspaceUiState& state);
