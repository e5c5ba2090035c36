// The binding tables that "MIDI in" and "OSC in" share: a section per timeline layer, the
// global list and each stage object holding bound variables, and the row cells that both
// windows draw alike (icon, variable, component, value, data light).
#pragma once

#include "core/object/VXProperty.h"

#include <functional>
#include <string>
#include <vector>

class DataBind;
class VXTimeline;

struct BindingTableLayout
{
    // Number of columns and their set-up (header names, widths).
    int columns = 6;
    std::function<void()> setupColumns;
    // The ID of the table headers without a timeline, the global section's ID.
    const char* globalHeaderId = "";
    const char* globalSectionId = "";
    // The window's own cells of a row, after "Component" and before "Value" (the control or
    // address), and after "Value" (nothing for MIDI; "Regenerate" for OSC).
    std::function<void(DataBind&)> drawControlCell;
    std::function<void(DataBind&)> drawAfterValueCell;
};

// "%s##%u" headers for every timeline, then "Global variables and viewport objects".
void DrawBindingTimelineHeaders(const std::vector<DataBind*>& bindings, const BindingTableLayout& layout);
void DrawBindingSections(const std::vector<DataBind*>& bindings, VXTimeline* timeline, const BindingTableLayout& layout);

// Cells shared by both tables.
void DrawBindingVariableIcon(const DataBind& binding);
void DrawBindingVariableName(DataBind& binding);
void DrawBindingValueCell(DataBind& binding);
// The "data_conn" light: green, amber for an incompatible value, bright while the status is
// 0 or 1; tooltip "Data".
void DrawBindingDataLight(const DataBind& binding);

// Full-width fields on a binding property with the edit rule of the tables: live edits reach
// the change callback without an undo record and notify the second callback; leaving the field
// after an edit (or a step button) commits with one.
void EditAddressField(const char* label, VXProperty<std::string>& property);
void EditControlField(const char* label, VXProperty<int32_t>& property);
// A checkbox whose change commits with an undo record.
void EditCheckbox(const char* label, VXProperty<bool>& property);
