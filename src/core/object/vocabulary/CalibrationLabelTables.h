// Label tables of camera-based projector calibration (Okul) and of the calibration cameras:
// pose-estimation algorithms and point modes, image sources, progress steps, lens presets and
// the video modes and gains of OptiTrack Prime cameras.
#pragma once

#include "core/object/vocabulary/LabelTable.h"

#include <cstdint>
#include <map>

enum ThreeDCalAlgorithm : int32_t
{
    ThreeDCalAlgorithm_LinearProjection = 0,
    ThreeDCalAlgorithm_ZhangRadialTangential = 1,
    ThreeDCalAlgorithm_IterativeLMRANSAC = 2,
};

enum PoseEstimationProjectedMode_ : int32_t
{
    PoseEstimationProjectedMode_Manual = 0,
    PoseEstimationProjectedMode_Optitrack = 1,
};

enum OkulLenseType_ : int32_t
{
    OkulLenseType_None = 0,
    OkulLenseType_39mm = 1,
    OkulLenseType_8mm = 2,
    OkulLenseType_12mm = 3,
    OkulLenseType_Fisheye = 4,
    OkulLenseType_FastGlass35mm = 5,
    OkulLenseType_Primex1355mm = 6,
    OkulLenseType_Primex138mm = 7,
    OkulLenseType_Slimx1345mm = 8,
    OkulLenseType_Slimx13V245mm = 9,
    OkulLenseType_Slimx1335mm = 10,
    OkulLenseType_Slimx12018mm = 11,
};

enum PrimeVideoGainType_ : int32_t
{
    PrimeVideoGainType_1Low = 0,
    PrimeVideoGainType_2 = 1,
    PrimeVideoGainType_3 = 2,
    PrimeVideoGainType_4Medium = 3,
    PrimeVideoGainType_5 = 4,
    PrimeVideoGainType_6 = 5,
    PrimeVideoGainType_7 = 6,
    PrimeVideoGainType_8High = 7,
};

extern const LabelTable<3> ThreeDCalAlgorithmLabels;
extern const LabelTable<2> PoseEstimationProjectedModeLabels;
extern const LabelTable<3> OkulImageSourceLabels;
extern const LabelTable<2> CalibrationPointModeLabels;
extern const LabelTable<7> OkulOverallProgressLabels;
extern const LabelTable<9> OkulProjectorProgressLabels;
extern const LabelTable<12> OkulCameraProgressLabels;

// Lens type -> name, in key order.
extern std::map<int32_t, const char*> OkulLensPresets;

// Value = the camera SDK's mode number, which skips 7 and 8; readers store positions.
extern const LabelTable<10> OptiTrackVideoModeLabels;
// The Prime camera's "Mode" dropdown offers all but the last entry ("SynchronizationTelemetry").
inline constexpr int OptiTrackVideoModeDeviceChoices = 9;
extern const LabelTable<8> PrimeVideoGainTypeLabels;

void BuildOkulLensPresets();
