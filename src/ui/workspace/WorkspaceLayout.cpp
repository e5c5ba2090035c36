// Workspace file reading and writing, and the capture of the live settings text.
#include "ui/workspace/WorkspaceLayout.h"

#include "ui/VWindowBase.h"

#include "core/util/LogMessage.h"
#include "core/util/TextFileWriter.h"
#include "platform/OutsideXml.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlDocument = rapidxml::xml_document<char>;

constexpr const char* kCategory = "Workspace";
constexpr const char* kMainDockSpaceTitle = "Main dock space";
// Windows of Dear ImGui and of the start-up screens never belong to a workspace.
constexpr const char* kExcludedWindowNames =
    "Dear ImGui Demo|Dear ImGui Style Editor|Dear ImGui Metrics/Debugger|About Dear ImGui|Update available";

constexpr const char* kToolbarElements[kToolbarSectionCount] = {
    "toolbarSettings", "toolbarTransform", "toolbarObjects", "toolbarOkul", "toolbarTools",
};

// A required child element; a file without it is rejected before anything past it is read.
struct MissingElement : std::runtime_error
{
    explicit MissingElement(const char* name) : std::runtime_error(std::string("missing element <") + name + ">") {}
};

XmlNode* Required(XmlNode* parent, const char* name)
{
    XmlNode* node = parent->first_node(name);
    if (!node)
        throw MissingElement(name);
    return node;
}

std::string Text(XmlNode* parent, const char* name) { return std::string(Required(parent, name)->value()); }

XmlNode* AddElement(XmlDocument& doc, XmlNode* parent, const char* name, const std::string& value = {})
{
    XmlNode* node = doc.allocate_node(rapidxml::node_element, name,
                                      value.empty() ? nullptr : doc.allocate_string(value.c_str(), value.size() + 1));
    parent->append_node(node);
    return node;
}

std::string FormatSplit(float split)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", split);
    return buffer;
}

// Text after the n-th '=' (1-based) up to the next blank: including it when `withBlank`.
std::string ValueAfter(const std::string& line, int n, bool withBlank, size_t* blankOut = nullptr)
{
    size_t eq = std::string::npos;
    size_t from = 0;
    for (int i = 0; i < n; ++i)
    {
        eq = line.find('=', from);
        if (eq == std::string::npos)
            return {};
        from = eq + 1;
    }
    const size_t blank = line.find(' ', eq + 1);
    if (blankOut)
        *blankOut = blank;
    if (blank == std::string::npos)
        return line.substr(eq + 1);
    return line.substr(eq + 1, blank - eq - (withBlank ? 0 : 1));
}

}  // namespace

void ReadWorkspaceSettings(int& canvasColumnCount, XmlNode* settings, WorkspaceUiState& state)
{
    if (XmlNode* count = settings->first_node("canvasColumnCount"))
        canvasColumnCount = int(std::clamp(std::atol(count->value()), 1L, 64L));
    for (int i = 0; i < kToolbarSectionCount; ++i)
        if (XmlNode* flag = settings->first_node(kToolbarElements[i]))
            state.toolbar[i] = std::strcmp(flag->value(), "Show") == 0;
}

void WriteWorkspaceSettings(int canvasColumnCount, XmlDocument& document, XmlNode* settings, const WorkspaceUiState& state)
{
    AddElement(document, settings, "canvasColumnCount", std::to_string(canvasColumnCount));
    for (int i = 0; i < kToolbarSectionCount; ++i)
        AddElement(document, settings, kToolbarElements[i], state.toolbar[i] ? "Show" : "Hide");
}

bool ParseWorkspaceXml(const std::string& xml, std::string& ini, std::vector<int>& openIndices,
                       int& canvasColumnCount, WorkspaceUiState& state)
{
    ini.clear();
    bool result = true;
    std::vector<char> copy(xml.begin(), xml.end());
    copy.push_back('\0');
    try
    {
        XmlDocument doc;
        vxplatform::XmlParseFailure failure;
        if (!vxplatform::ParseOutsideXml(doc, copy.data(), &failure))
        {
            LogMessage(kCategory, LogLevel_Error, "Failed to load workspace: %s at offset %zu. Using default.",
                       failure.reason.c_str(), failure.offset);
            return false;
        }
        XmlNode* setup = doc.first_node("setup");
        if (!setup)
            return false;

        XmlNode* windows = Required(setup, "windows");
        std::string windowStates;
        for (XmlNode* w = windows->first_node("window"); w; w = w->next_sibling())
        {
            if (w->type() != rapidxml::node_element)
                continue;
            const std::string title = Text(w, "title");
            const std::string pos = Text(w, "pos");
            const std::string size = Text(w, "size");
            const std::string collapsed = Text(w, "collapsed");
            const std::string nodeId = Text(w, "nodeid");
            if (title == kWindowRegistryRows[Window_TimelineEditor].title)
                if (XmlNode* split = w->first_node("split"))
                    state.timelineSplit = float(std::atof(split->value()));
            ini += "[Window][" + title + "]\n";
            ini += "Pos=" + pos + "\n";
            ini += "Size=" + size + "\n";
            ini += "Collapsed=" + collapsed + "\n";
            if (!nodeId.empty())
                ini += "DockId=" + nodeId + "\n";
            ini += "\n";
            // The pin and the fold place, written only for a window that has either (files
            // saved before they were kept have neither).
            XmlNode* pinned = w->first_node("pinned");
            XmlNode* foldPos = w->first_node("foldpos");
            if (pinned || foldPos)
            {
                windowStates += std::string("[") + kWindowStateSettingsType + "][" + title + "]\n";
                if (pinned) windowStates += std::string("Pinned=") + pinned->value() + "\n";
                if (foldPos) windowStates += std::string("FoldPos=") + foldPos->value() + "\n";
                windowStates += "\n";
            }
        }

        XmlNode* layout = Required(setup, "layout");
        const std::string hostTitle = Text(layout, "title");
        const std::string id = Text(layout, "id");
        const std::string pos = Text(layout, "pos");
        const std::string size = Text(layout, "size");
        const std::string args = Text(layout, "args");
        // Dock lines are built whole: a long line is kept, never cut.
        ini += "[Docking][Data]\n";
        ini += "DockSpace ID=" + id + " Window=" + hostTitle + " Pos=" + pos + " Size=" + size + " " + args + "\n";

        XmlNode* nodes = Required(layout, "nodes");
        for (XmlNode* n = nodes->first_node("node"); n; n = n->next_sibling())
        {
            if (n->type() != rapidxml::node_element)
                continue;
            const std::string nodeId = Text(n, "id");
            XmlNode* parent = n->first_node("parent");
            const std::string sizeRef = parent ? Text(n, "size") : std::string();
            const std::string nodeArgs = Text(n, "args");
            // A node without settings rejects the file; the rest is still read, so that every
            // such node is reported and a missing element further on is found too.
            if (nodeArgs.empty())
            {
                LogMessage(kCategory, LogLevel_Warning, "Workspace dock node %s has no settings.", nodeId.c_str());
                result = false;
            }
            if (parent)
                ini += "DockNode ID=" + nodeId + " Parent=" + parent->value() + " SizeRef=" + sizeRef + " " + nodeArgs + "\n";
            else
                ini += "DockNode ID=" + nodeId + " " + nodeArgs + "\n";
        }
        if (!windowStates.empty()) ini += "\n" + windowStates;

        if (XmlNode* opened = setup->first_node("opened"))
            for (XmlNode* i = opened->first_node(); i; i = i->next_sibling())
            {
                if (i->type() != rapidxml::node_element)
                    continue;
                const long index = std::atol(i->value());
                if (index >= 0 && index < kWindowRegistryRowCount)
                    openIndices.push_back(int(index));
            }

        if (XmlNode* settings = setup->first_node("settings"))
            ReadWorkspaceSettings(canvasColumnCount, settings, state);
    }
    catch (const std::exception& e)
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to load workspace: %s. Using default.", e.what());
        return false;
    }
    if (result)
        LogMessage(kCategory, LogLevel_Info, "Workspace layout successfully loaded.");
    return result;
}

bool ApplyWorkspaceXml(const std::string& xml, WorkspaceUiState& state)
{
    int canvasColumnCount = 3;
    std::string ini;
    std::vector<int> openIndices;
    if (!ParseWorkspaceXml(xml, ini, openIndices, canvasColumnCount, state))
        return false;
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    ImGui::MarkIniSettingsDirty();
    state.open.fill(false);
    for (int index : openIndices)
        state.open[index] = true;
    state.canvasColumnCount = canvasColumnCount;
    return true;
}

void ParseLayoutIniText(const std::string& ini, const std::vector<std::string>& openTitles,
                        std::vector<LayoutWindowRecord>& windows, DockSpaceRecord& dockSpace)
{
    bool inWindow = false;
    // The record a "[WindowState]" entry is about (none: a window that is not kept).
    LayoutWindowRecord* stateOf = nullptr;
    const std::string stateHeader = std::string("[") + kWindowStateSettingsType + "][";
    size_t from = 0;
    while (from < ini.size())
    {
        size_t end = ini.find('\n', from);
        if (end == std::string::npos)
            end = ini.size();
        std::string line = ini.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        if (line.rfind(stateHeader, 0) == 0)
        {
            const std::string name = line.substr(stateHeader.size(), line.size() > stateHeader.size() && line.back() == ']'
                                                                         ? line.size() - stateHeader.size() - 1
                                                                         : std::string::npos);
            stateOf = nullptr;
            for (LayoutWindowRecord& w : windows)
                if (w.name == name) stateOf = &w;
            inWindow = false;
            continue;
        }
        if (stateOf)
        {
            if (line.rfind("Pinned=", 0) == 0)
                stateOf->pinned = line.substr(7);
            else if (line.rfind("FoldPos=", 0) == 0)
                stateOf->foldPos = line.substr(8);
            else if (line.empty())
                stateOf = nullptr;
            continue;
        }
        if (line.empty())
        {
            if (inWindow && !windows.empty())
            {
                const LayoutWindowRecord& last = windows.back();
                if (last.dockId.empty() && last.name != kMainDockSpaceTitle &&
                    std::find(openTitles.begin(), openTitles.end(), last.name) == openTitles.end())
                    windows.pop_back();
            }
            inWindow = false;
        }
        else if (line.find("[Window]") != std::string::npos)
        {
            const size_t open = line.rfind('[');
            const size_t close = line.rfind(']');
            LayoutWindowRecord record;
            if (close != std::string::npos && close > open)
                record.name = line.substr(open + 1, close - open - 1);
            windows.push_back(record);
            inWindow = true;
        }
        else if (line.find("DockSpace") != std::string::npos)
        {
            size_t sizeBlank = std::string::npos;
            dockSpace.id = ValueAfter(line, 1, true);
            dockSpace.window = ValueAfter(line, 2, true);
            dockSpace.pos = ValueAfter(line, 3, true);
            dockSpace.size = ValueAfter(line, 4, true, &sizeBlank);
            // Every setting after the size: a dock space that is one leaf carries its leaf's
            // flags and shown tab on this line, and only its first one kept dropped the rest
            // (a hidden tab bar, the tab shown) from every file saved of it.
            dockSpace.args.clear();
            if (sizeBlank != std::string::npos)
                dockSpace.args = line.substr(sizeBlank + 1);
        }
        else if (line.find("DockNode") != std::string::npos)
        {
            DockNodeRecord node;
            if (line.find("Parent") == std::string::npos)
            {
                node.kind = 1;
                size_t blank = std::string::npos;
                node.id = ValueAfter(line, 1, false, &blank);
                if (blank != std::string::npos)
                    node.args = line.substr(blank + 1);
            }
            else
            {
                size_t blank = std::string::npos;
                node.id = ValueAfter(line, 1, false);
                node.parent = ValueAfter(line, 2, false);
                node.sizeRef = ValueAfter(line, 3, false, &blank);
                if (blank != std::string::npos)
                    node.args = line.substr(blank + 1);
            }
            // Kept as found, so the file shows the node; but a file with a node without
            // settings is rejected when it is loaded, which the user should learn now.
            if (node.args.empty())
                LogMessage(kCategory, LogLevel_Warning,
                           "Dock node %s has no settings; a workspace saved with it will not load.", node.id.c_str());
            dockSpace.nodes.push_back(node);
        }
        else if (inWindow && !windows.empty() && line.find('=') != std::string::npos)
        {
            const std::string value = line.substr(line.find('=') + 1);
            LayoutWindowRecord& last = windows.back();
            if (line.find("Pos") != std::string::npos)
                last.pos = value;
            else if (line.find("Size") != std::string::npos)
                last.size = value;
            else if (line.find("Collapsed") != std::string::npos)
                last.collapsed = value;
            else if (line.find("DockId") != std::string::npos)
                last.dockId = value;
        }
    }
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](const LayoutWindowRecord& w) {
                                     return w.name.find("###") != std::string::npos || w.name == kWelcomeWindowTitle ||
                                            std::strstr(kExcludedWindowNames, w.name.c_str()) != nullptr;
                                 }),
                  windows.end());
}

void ParseImGuiIni(std::vector<LayoutWindowRecord>& windows, DockSpaceRecord& dockSpace,
                   std::vector<int>& openIndices, WorkspaceUiState& state)
{
    std::vector<std::string> openTitles;
    const ImVec2 viewportSize = ImGui::GetMainViewport()->Size;
    for (int i = 0; i < kWindowRegistryRowCount; ++i)
    {
        const char* title = kWindowRegistryRows[i].title;
        if (state.resizeDrag[i])
        {
            state.resizeDrag[i] = false;
            ImGui::SetWindowPos(title, ImVec2(60, 60));
            ImGui::SetWindowSize(title, ImVec2(viewportSize.x * 0.75f, viewportSize.y * 0.75f));
        }
        if (state.open[i])
        {
            openIndices.push_back(i);
            openTitles.emplace_back(title);
        }
    }
    ParseLayoutIniText(ImGui::SaveIniSettingsToMemory(), openTitles, windows, dockSpace);
}

void BuildWorkspaceXml(XmlDocument& document, std::vector<LayoutWindowRecord>& windows, const DockSpaceRecord& dockSpace,
                       const std::vector<int>& openIndices, const WorkspaceUiState& state)
{
    XmlNode* setup = AddElement(document, &document, "setup");
    XmlNode* windowsNode = AddElement(document, setup, "windows");
    XmlNode* layout = AddElement(document, setup, "layout");
    XmlNode* opened = AddElement(document, setup, "opened");
    XmlNode* settings = AddElement(document, setup, "settings");

    for (const LayoutWindowRecord& w : windows)
    {
        XmlNode* window = AddElement(document, windowsNode, "window");
        AddElement(document, window, "title", w.name);
        if (w.name == kWindowRegistryRows[Window_TimelineEditor].title)
            AddElement(document, window, "split", FormatSplit(state.timelineSplit));
        AddElement(document, window, "pos", w.pos);
        AddElement(document, window, "size", w.size);
        AddElement(document, window, "collapsed", w.collapsed);
        AddElement(document, window, "nodeid", w.dockId);
        if (!w.pinned.empty()) AddElement(document, window, "pinned", w.pinned);
        if (!w.foldPos.empty()) AddElement(document, window, "foldpos", w.foldPos);
    }
    windows.clear();

    AddElement(document, layout, "title", dockSpace.window);
    AddElement(document, layout, "id", dockSpace.id);
    AddElement(document, layout, "pos", dockSpace.pos);
    AddElement(document, layout, "size", dockSpace.size);
    AddElement(document, layout, "args", dockSpace.args);
    XmlNode* nodes = AddElement(document, layout, "nodes");
    for (const DockNodeRecord& n : dockSpace.nodes)
    {
        XmlNode* node = AddElement(document, nodes, "node");
        AddElement(document, node, "id", n.id);
        if (n.kind == 0)
        {
            AddElement(document, node, "parent", n.parent);
            AddElement(document, node, "size", n.sizeRef);
        }
        AddElement(document, node, "args", n.args);
    }

    for (int index : openIndices)
        AddElement(document, opened, "index", std::to_string(index));

    WriteWorkspaceSettings(state.canvasColumnCount, document, settings, state);
    if (state.twoScreens)
        AddElement(document, settings, "twoScreens", *state.twoScreens ? "True" : "False");
}

std::string CaptureWorkspaceXml(WorkspaceUiState& state)
{
    std::vector<LayoutWindowRecord> windows;
    DockSpaceRecord dockSpace;
    std::vector<int> openIndices;
    ParseImGuiIni(windows, dockSpace, openIndices, state);
    XmlDocument doc;
    BuildWorkspaceXml(doc, windows, dockSpace, openIndices, state);
    std::string text;
    rapidxml::print(std::back_inserter(text), doc, 0);
    return text;
}

bool SaveWorkspaceFile(const std::filesystem::path& path, WorkspaceUiState& state)
{
    const std::string text = CaptureWorkspaceXml(state);
    const std::string fileName = path.filename().string();
    // The writer keeps the old file whole when anything fails and has logged why.
    const bool written = WriteTextFile(path, text);
    if (!written)
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to store workspace \"%s\"", fileName.c_str());
    }
    return written;
}
