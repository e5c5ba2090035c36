#include "logicdata/ConsoleLogNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "ui/ConsoleWindow.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>


// ---- Print to console ---------------------------------------------------------------------

VPrintToConsoleNode::VPrintToConsoleNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kPrintToConsoleNodeType, position)
{
    nodeFlags = NodeFlag_BypassIcon;
    CreateInLife();
    CreateOutLife();
    text = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "Text"));
    if (text) text->SetValue("Enter text");
    colour = dynamic_cast<VColorInput*>(AddInput(PinDataType_Color, "Text color"));
    if (colour)
    {
        colour->value.SetSilently(PinColor(1.0f));
        colour->defaultValue.SetSilently(PinColor(1.0f));
    }
    duration = dynamic_cast<VXTimeCodeInput*>(AddInput(PinDataType_Timecode, "Duration"));
    if (duration)
    {
        timecodeHMSF twoSeconds;
        twoSeconds.seconds = 2;
        duration->value.SetSilently(twoSeconds);
    }
}

void VPrintToConsoleNode::Update(VLayerNode*)
{
    if (Passthrough.Value() || !text) return;
    const std::string line = text->GetValue();
    if (line.empty()) return;
    float seconds = duration ? duration->GetSeconds() : 2.0f;
    // A wired Float may carry anything: a line lives between no time and about four months.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    if (seconds > 1.0e7f) seconds = 1.0e7f;
    const PinColor c = colour ? colour->GetValue() : PinColor(1.0f);
    GetConsoleWindow().AddLine(line, ImVec4(c.r, c.g, c.b, c.a), seconds);
}

void VPrintToConsoleNode::DrawNodeUi()
{
    if (NodeButton("Open Console window")) OpenConsoleWindow();
}

void OpenConsoleWindow()
{
    WindowRegistryEntry* entry = RegistryEntry(Window_Console);
    if (!entry || !entry->window) return;
    entry->window->open = true;
    RequestWindowFocus(entry->title);
}

// ---- Write to log -------------------------------------------------------------------------

VWriteToLogNode::VWriteToLogNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kWriteToLogNodeType, position)
{
    nodeFlags = NodeFlag_BypassIcon;
    CreateInLife();
    CreateOutLife();
    text = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "Text"));
    if (text) text->SetValue("Enter text");
    header = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "Header"));
    if (header) header->SetValue("Log node");
    logType = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Log type"));
    if (logType)
    {
        logType->labels.SetSilently({"Normal", "Warning", "Error", "Success"});
        logType->mode.SetSilently(1);
        logType->value.SetSilently(0);
        logType->defaultValue.SetSilently(0);
        logType->widgetWidth = 90.0f;
    }
}

void VWriteToLogNode::Update(VLayerNode*)
{
    if (Passthrough.Value() || !text) return;
    const std::string line = text->GetValue();
    if (line.empty()) return;
    const int32_t level = logType ? logType->GetValue() : 0;
    const std::string category = header ? header->GetValue() : std::string();
    // The text goes in as data: a percent sign in it is written as it stands. Levels outside
    // the logger's words are written as info.
    ::LogMessage(category.c_str(), level >= LogLevel_Info && level <= LogLevel_User ? level : LogLevel_Info, "%s",
                 line.c_str());
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakePrintToConsoleNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VPrintToConsoleNode>(requestedId, position);
}

VLayerNode* MakeWriteToLogNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VWriteToLogNode>(requestedId, position);
}
