// The start-up build of the vocabulary tables and the dropdown kinds of integer pins.
// The tables themselves live in the themed headers included below.
#pragma once

#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/object/vocabulary/LabelTable.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/object/vocabulary/TooltipTexts.h"
#include "core/object/vocabulary/VornetCommandNames.h"

#include <span>

// Fills every table that is built at run time: project arguments, actions, pin data types,
// variable types, asset kinds, frame rates, stage-object types, render modes, lens presets,
// Deltacast standards and Unreal Engine versions. The label tables and tooltip texts are constant
// data and need no build. Called once by the start-up on the main thread, after Dear ImGui and
// before the window registry; writes no log lines. Lists are emptied before they are filled, so a
// second call rebuilds rather than duplicates.
void BuildVocabularyTables();

// Deletes the records and empties the lists and maps that the build filled (the shut-down's
// FreeStartupTables calls it with keepPinDataTypes: every pin of the show points at its data
// type record and reads it until the pin is deleted, which at exit comes after the shut-down;
// FreePinDataTypeTable frees them then). The label tables and ProjectArgumentMap live until
// the process ends.
void FreeVocabularyTables(bool keepPinDataTypes = false);

// An integer pin of dropdown kind 1 to 15 holds a position in one label table.
struct IntegerPinDropdown
{
    std::span<const VLabel> labels; // the whole table
    int offered = 0;                // entries offered by an input's dropdown, from position 0
    const char* widgetId = "##value";
    bool outputShowsLabel = false;  // outputs of kinds 7 to 11 show no value text
};

inline constexpr int IntegerPinDropdownKindCount = 15;

// The dropdown of a kind; a kind outside 1..15 (0 is a plain number) gives empty labels.
IntegerPinDropdown GetIntegerPinDropdown(int kind);
