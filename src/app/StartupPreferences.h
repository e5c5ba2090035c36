// The user's preferences that the start-up reads into the process-wide settings, in their
// fixed order, writing the default of every missing value back so that after the first start
// every preference exists. The settings that belong to subsystems not built yet are kept here
// until their owners take them over.
#pragma once

#include "core/util/PreferenceTable.h"

#include "stage/ViewportSettings.h"

#include <string>

// The longest wait for an opened video's first frame that "DecompressorLoad" may ask for.
inline constexpr int kMaxDecompressorLoadMs = 10000;

struct StartupPreferences
{
    bool lockPlayhead = false;
    bool visiblePlayhead = true;
    int helpSphereRadius = 10;
    int projectionStudyMapSize = 512;
    bool incremental = false;
    std::string clusterProjectsPath;
    std::string dataInterface, syncInterface;
    float defaultLayerDuration = 30.0f;
    float defaultSectionDuration = 600.0f;
    bool defaultMarkerAsCue = false;
    float logoBrightness = 1.0f;
    // The QA menu's machine settings "No Vornet Entry" ("NVNE") and "No Asset repository" ("NAE").
    bool noVornetEntry = false;
    bool noAssetRepository = false;
    bool useHmsf = true;
    bool vertexSnap = false;
    int realtimeFrequency = 2;
    bool clusterCombine = true;
    bool clusterCollapseGui = false;
    std::string clusterCastAddress = "233.86.79.82";
    int clusterCastPort = 24442;
    std::string syncCastAddress = kDefaultVorsyncGroup;
    int syncCastPort = kDefaultVorsyncPort;
    bool clusterOnStartup = false;
    // The cluster switch at start-up (-vornet, -secondary or "VornetOnStartup"): the Vornet
    // controller takes it when it is made and is the one switch from then on.
    bool clusterEnabled = false;
    int snapping = 16;
    bool snapToFrame = true;
    int integerRange[2] = {-100, 100};
    float floatRange[2] = {-100.0f, 100.0f};
    int resolutionRange[2] = {-3840, 3840};
    int rotating = 5;
    std::string firstName, lastName, userEmail;
    int segments = 16;
    int logBlinkTime = 5;
    int integerInterpolate = 1;
    int floatInterpolate = 1;
    float pixelEpsilon = 0.0f;
    float connectionCurvature = 0.2f;
    bool transparencyGrid = false;
    bool showClock = true;
    std::string skipRelease;
    bool checkUpdates = true;
    bool blankProject = false;
    // Whether the user-interface lock has a default password. Only its salted hash is stored;
    // the text is never read into memory here and never logged.
    bool hasDefaultLockPassword = false;
    int decompressorLoad = 2000;
    bool checkContactDetailsOnStart = true;
    ViewportSettings viewport;
    // How many values were missing and written with their defaults by the last load.
    int defaultsWritten = 0;
};

struct StartupPreferenceContext
{
    bool clusterFlag = false;      // -vornet or -secondary
    bool remoteSupport = false;    // -support or -log
};

// Opens the process-wide store, reads every value in order and closes the store. A missing,
// empty or unreadable file gives the defaults (the store says so in the log); the number of
// defaults written is logged under "Preferences".
void LoadPreferences(StartupPreferences& prefs, const StartupPreferenceContext& context);

// The editors that keep copies of preferences of their own (node wires, new variables' ranges,
// timecode pins, the timeline windows' snapping and playhead, new curve keys) take these values.
void ApplyEditorPreferences(const StartupPreferences& prefs);
