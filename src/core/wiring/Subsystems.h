// The program's subsystems by number, in the order they are built on one another. A
// subsystem counts as built once its registration file has run; a seam owned by a subsystem
// that is not built is awaiting it.
#pragma once

enum SubsystemId : int
{
    Subsystem_None = 0,
    Subsystem_ObjectModel = 1,
    Subsystem_Helpers = 2,
    Subsystem_Shell = 3,
    Subsystem_UserInterface = 4,
    Subsystem_NodeGraph = 5,
    Subsystem_NodeCatalogue = 6,
    Subsystem_Variables = 7,
    Subsystem_LogicNodes = 8,
    Subsystem_Timelines = 9,
    Subsystem_TimelineManager = 10,
    Subsystem_Render = 11,
    Subsystem_TextureNodes = 12,
    Subsystem_Assets = 13,
    Subsystem_MediaNodes = 14,
    Subsystem_Stage = 15,
    Subsystem_StageObjects = 16,
    Subsystem_Mapping = 17,
    Subsystem_Outputs = 18,
    Subsystem_Devices = 19,
    Subsystem_Tracking = 20,
    Subsystem_VideoDevices = 21,
    Subsystem_Cameras = 22,
    Subsystem_Dmx = 23,
    Subsystem_Okul = 24,
    Subsystem_OkulV2 = 25,
    Subsystem_Cluster = 26,
    Subsystem_Panels = 27,
    Subsystem_Remote = 28,
    Subsystem_QA = 29,
    SubsystemCount
};

// "Timeline manager", "Cluster", ...; "" for numbers out of range.
const char* SubsystemName(int subsystem);
