// Contents of the calibration and camera label tables, laid out like the tables they come from.
#include "core/object/vocabulary/CalibrationLabelTables.h"

#include <utility>

const LabelTable<3> ThreeDCalAlgorithmLabels = {{
    {0, "Linear Projection"},
    {1, "Zhang Radial & Tangential"},
    {2, "Iterative LM (+RANSAC)"},
}};

const LabelTable<2> PoseEstimationProjectedModeLabels = {{
    {0, "Manual"},
    {1, "Optitrack"},
}};

const LabelTable<3> OkulImageSourceLabels = {{
    {0, "Live feed"},
    {1, "Virtual"},
    {2, "Saved images"},
}};

const LabelTable<2> CalibrationPointModeLabels = {{
    {0, "Auto-generated"},
    {1, "Manual"},
}};

const LabelTable<7> OkulOverallProgressLabels = {{
    {0, "Idle"},
    {1, "Checking components ..."},
    {2, "Initializing components ..."},
    {3, "Preparing export folders ..."},
    {4, "Collecting data ..."},
    {5, "Finishing ..."},
    {6, "Cleanup ..."},
}};

const LabelTable<9> OkulProjectorProgressLabels = {{
    {0, "Idle"},
    {1, "Warmed up ..."},
    {2, "Generating graycodes ..."},
    {3, "Exporting graycodes ..."},
    {4, "Rendering graycodes ..."},
    {5, "Exporting images ..."},
    {6, "Filtering points ..."},
    {7, "Calibrating ..."},
    {8, "Computing frustum ..."},
}};

const LabelTable<12> OkulCameraProgressLabels = {{
    {0, "Idle"},
    {1, "Requesting frame ..."},
    {2, "Extracting frame ..."},
    {3, "Done ..."},
    {4, "Filtering points ..."},
    {5, "Exporting mask ..."},
    {6, "Collecting valid points ..."},
    {7, "Computing world points ..."},
    {8, "Including camera points ..."},
    {9, "Exporting feature points ..."},
    {10, "Decoding points ..."},
    {11, "Exporting decoded points ..."},
}};

const LabelTable<10> OptiTrackVideoModeLabels = {{
    {0, "SegmentMode"},
    {1, "GrayscaleMode"},
    {2, "ObjectMode"},
    {3, "InterleavedGrayscaleMode"},
    {4, "PrecisionMode"},
    {5, "BitPackedPrecisionMode"},
    {6, "MJPEGMode"},
    {9, "VideoMode"},
    {10, "SoftwareObjectMode"},
    {99, "SynchronizationTelemetry"},
}};

const LabelTable<8> PrimeVideoGainTypeLabels = {{
    {0, "1:Low"},
    {1, "2"},
    {2, "3"},
    {3, "4:Medium"},
    {4, "5"},
    {5, "6"},
    {6, "7"},
    {7, "8:High"},
}};

std::map<int32_t, const char*> OkulLensPresets;

void BuildOkulLensPresets()
{
    static constexpr std::pair<int32_t, const char*> lenses[] = {
        {0, "None"},
        {1, "3.9mm"},
        {2, "8mm"},
        {3, "12mm"},
        {4, "Fisheye"},
        {5, "Fast Glass 3.5mm"},
        {6, "Primex 13 5.5mm"},
        {7, "Primex 13 8mm"},
        {8, "Slimx 13 4.5mm"},
        {9, "Slimx 13 V2 4.5mm"},
        {10, "Slimx 13 3.5mm"},
        {11, "Slimx 120 18mm"},
    };
    OkulLensPresets.clear();
    // An insert keeps the first name given for a lens type.
    for (const auto& [type, name] : lenses)
        OkulLensPresets.emplace(type, name);
}
