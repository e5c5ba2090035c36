// Reading and writing the "DockSpace" and "DockNode" lines of the "[Docking][Data]" settings
// entry, in the docking branch's text form.
#pragma once

#include "ui/dock/DockNode.h"

#include <string>

// Reads one line into the stored fields of `node`. Settings may come in any order, separated
// by one or more blanks; unknown settings are skipped. False when the line is neither a
// "DockSpace" nor a "DockNode" line or has no "ID=".
bool ParseDockLine(const char* line, DockNode& node);

// The line for `node`, without line feed: "DockSpace ID=... Window=... Pos=... Size=..." for a
// dock space, "DockNode ID=... Parent=... SizeRef=..." for a child, "DockNode ID=... Pos=...
// Size=..." for any other root; then Split, the flags and Selected, one blank before each.
std::string FormatDockLine(const DockNode& node);

// "0x%08X" parsed; false when the text is not a hexadecimal id.
bool ParseDockId(const char* text, ImGuiID& id);
