// Settings lines of dock nodes.
#include "ui/dock/DockSettingsText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct FlagName
{
    unsigned flag;
    const char* name;
};

constexpr FlagName kFlagNames[] = {
    {DockNodeFlag_NoResize, "NoResize"},
    {DockNodeFlag_CentralNode, "CentralNode"},
    {DockNodeFlag_NoTabBar, "NoTabBar"},
    {DockNodeFlag_HiddenTabBar, "HiddenTabBar"},
    {DockNodeFlag_NoWindowMenuButton, "NoWindowMenuButton"},
    {DockNodeFlag_NoCloseButton, "NoCloseButton"},
};

bool ParseIntPair(const std::string& text, ImVec2& out)
{
    int x = 0, y = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &x, &y) != 2)
        return false;
    out = ImVec2(float(x), float(y));
    return true;
}

// Appends formatted text of any length: measured first, then written in place.
void AppendF(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendF(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0)
    {
        const size_t at = out.size();
        out.resize(at + size_t(length) + 1);
        std::vsnprintf(out.data() + at, size_t(length) + 1, format, args);
        out.resize(at + size_t(length));
    }
    va_end(args);
}

// Blanks between settings: the docking branch pads its columns with spaces; a line may still
// carry the CR of a CR LF line end when it is read on its own.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool ParseDockId(const char* text, ImGuiID& id)
{
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text + 2, &end, 16);
    if (end == text + 2)
        return false;
    id = ImGuiID(value);
    return true;
}

bool ParseDockLine(const char* line, DockNode& node)
{
    while (IsBlank(*line))
        ++line;
    node = DockNode{};
    if (std::strncmp(line, "DockSpace", 9) == 0)
        node.isDockSpace = true;
    else if (std::strncmp(line, "DockNode", 8) != 0)
        return false;

    bool hasId = false;
    const char* p = line + (node.isDockSpace ? 9 : 8);
    while (*p)
    {
        while (IsBlank(*p))
            ++p;
        const char* end = p;
        while (*end && !IsBlank(*end))
            ++end;
        std::string token(p, end);
        p = end;
        size_t eq = token.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = token.substr(0, eq);
        std::string value = token.substr(eq + 1);
        if (key == "ID")
            hasId = ParseDockId(value.c_str(), node.id);
        else if (key == "Parent")
            ParseDockId(value.c_str(), node.parentId);
        else if (key == "Window")
            ParseDockId(value.c_str(), node.hostWindowId);
        else if (key == "SizeRef")
            ParseIntPair(value, node.sizeRef);
        else if (key == "Pos")
            ParseIntPair(value, node.pos);
        else if (key == "Size")
            ParseIntPair(value, node.size);
        else if (key == "Split")
            node.split = value == "X" ? DockSplit::X : value == "Y" ? DockSplit::Y : DockSplit::None;
        else if (key == "Selected")
            ParseDockId(value.c_str(), node.selectedTabId);
        else
        {
            for (const FlagName& f : kFlagNames)
                if (key == f.name && std::atoi(value.c_str()) != 0)
                    node.flags |= f.flag;
        }
    }
    return hasId;
}

std::string FormatDockLine(const DockNode& node)
{
    std::string out = node.isDockSpace ? "DockSpace" : "DockNode";
    AppendF(out, " ID=0x%08X", node.id);
    if (node.parentId != 0)
    {
        AppendF(out, " Parent=0x%08X SizeRef=%d,%d", node.parentId, int(node.sizeRef.x), int(node.sizeRef.y));
    }
    else
    {
        if (node.isDockSpace)
            AppendF(out, " Window=0x%08X", node.hostWindowId);
        AppendF(out, " Pos=%d,%d Size=%d,%d", int(node.pos.x), int(node.pos.y), int(node.size.x), int(node.size.y));
    }
    if (node.split != DockSplit::None)
        out += node.split == DockSplit::X ? " Split=X" : " Split=Y";
    for (const FlagName& f : kFlagNames)
        if (node.Has(f.flag))
            AppendF(out, " %s=1", f.name);
    if (node.selectedTabId != 0)
        AppendF(out, " Selected=0x%08X", node.selectedTabId);
    return out;
}
