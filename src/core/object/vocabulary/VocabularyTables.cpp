// The start-up build of the vocabulary tables and the integer-pin dropdown kinds.
#include "core/object/vocabulary/VocabularyTables.h"

void BuildVocabularyTables()
{
    // Pin data types before variable types: the variable types copy their names.
    BuildProjectArgumentMap();
    BuildActionTable();
    BuildPinDataTypeTable();
    BuildAssetKindList();
    BuildVariableTypeList();
    BuildFrameRateList();
    BuildStageObjectTypeList();
    BuildObjectRenderModeList();
    BuildOkulLensPresets();
    BuildDeltacastVideoStandardNames();
    BuildUnrealEngineVersionList();
    ResetStageTypeMenuOrder();
}

void FreeVocabularyTables(bool keepPinDataTypes)
{
    ActionTable.clear();
    if (!keepPinDataTypes) FreePinDataTypeTable();
    VariableTypeList.clear();
    AssetKindList.clear();
    FrameRateList.clear();
    StageObjectTypeList.clear();
    ObjectRenderModeList.clear();
    OkulLensPresets.clear();
    DeltacastVideoStandardNames.clear();
    UnrealEngineVersionList.clear();
}

// The labels span covers the whole table even where fewer entries are offered: kind 2 offers
// positions 0 to 5, yet a pin holding 6 still has the label "Loop". The span refers to the table
// itself, so nothing is copied.
IntegerPinDropdown GetIntegerPinDropdown(int kind)
{
    switch (kind)
    {
    case 1: return {AlphaBlendModeLabels, 4, "##value", true};
    case 2: return {PlayheadModeStateLabels, 6, "##value", true}; // not "Loop"
    case 3: return {MessageLevelLabels, 4, "##value", true};
    case 4: return {NoteNameLabels, 12, "##value", true};
    case 5: return {FitModeLabels, 4, "##value", true};
    case 6: return {NodeBlendingModeLabels, 21, "##value", true};
    case 7: return {CsvSeparatorLabels, 3, "##value", false};
    case 8: return {OptiTrackVideoModeLabels, 10, "##value", false};
    case 9: return {PrimeVideoGainTypeLabels, 8, "##value", false};
    case 10: return {MarkerModeLabels, 3, "##value", false};
    // The constant serves as a count here: entries from position PJLinkCommandFirstQuery onwards
    // are not offered.
    case 11: return {PJLinkCommandLabels, PJLinkCommandFirstQuery, "##value", false};
    // Dear ImGui hides the text after "##" and uses it only as the widget's ID. Kinds 13 and 14
    // share one, so both need separate ID scopes when drawn in the same window.
    case 12: return {GradientTypeLabels, 3, "##gradient", true};
    case 13: return {PlayModeLabels, 4, "##playmode", true};
    case 14: return {VideoPlaybackStatusLabels, 9, "##playmode", true};
    case 15: return {LandmarkModeLabels, 4, "##landmarkmode", true};
    default: return {};
    }
}
