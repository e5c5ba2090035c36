#include "devices/video/deltacast/DeltacastTables.h"

#include <algorithm>
#include <iterator>

namespace deltacast
{
const char* ChannelTypeName(uint32_t type)
{
    switch (type)
    {
    case 0: return "Not Present";
    case 2: return "HD-SDI";
    case 3: return "3G-SDI";
    case 4: return "DVI";
    case 5: return "ASI";
    case 6: return "HDMI";
    case 7: return "DisplayPort";
    case 8: return "12G-SDI";
    case 9: return "ST2110";
    case 10: return "3G-SDI/ASI";
    case 11: return "12G-SDI/ASI";
    default: return "?";
    }
}

namespace
{
struct Standard
{
    const char* name;
    StandardPicture picture;
};

// Numbers 0 to 54 in order; the 8K standards at the end keep the last picture.
constexpr Standard kStandards[] = {
    {"SMPTE 274M - 1080p @ 25Hz", {1920, 1080, 25}},
    {"SMPTE 274M - 1080p @ 30Hz", {1920, 1080, 30}},
    {"SMPTE 274M - 1080i @ 50Hz", {1920, 1080, 50}},
    {"SMPTE 274M - 1080i @ 60Hz", {1920, 1080, 60}},
    {"SMPTE 296M - 720p @ 50Hz", {1280, 720, 50}},
    {"SMPTE 296M - 720p @ 60Hz", {1280, 720, 60}},
    {"SMPTE 259M - PAL", {720, 576, 0}},
    {"SMPTE 259M - NTSC", {720, 487, 0}},
    {"SMPTE 274M - 1080p @ 24Hz", {1920, 1080, 24}},
    {"SMPTE 274M - 1080p @ 60Hz", {1920, 1080, 60}},
    {"SMPTE 274M - 1080p @ 50Hz", {1920, 1080, 50}},
    {"SMPTE 274M - 1080psf @ 24Hz", {1920, 1080, 24}},
    {"SMPTE 274M - 1080psf @ 25Hz", {1920, 1080, 25}},
    {"SMPTE 274M - 1080psf @ 30Hz", {1920, 1080, 30}},
    {"SMPTE 296M - 720p @ 24HZ", {1280, 720, 24}},
    {"SMPTE 296M - 720p @ 25Hz", {1280, 720, 25}},
    {"SMPTE 296M - 720p @ 30Hz", {1280, 720, 30}},
    {"SMPTE 2048 - 2048p @ 24Hz", {2048, 1080, 24}},
    {"SMPTE 2048 - 2048p @ 25Hz", {2048, 1080, 25}},
    {"SMPTE 2048 - 2048p @ 30Hz", {2048, 1080, 30}},
    {"SMPTE 2048 - 2048psf @ 24Hz", {2048, 1080, 24}},
    {"SMPTE 2048 - 2048psf @ 25Hz", {2048, 1080, 25}},
    {"SMPTE 2048 - 2048psf @ 30Hz", {2048, 1080, 30}},
    {"SMPTE 2048 - 2048p @ 60Hz", {2048, 1080, 60}},
    {"SMPTE 2048 - 2048p @ 50Hz", {2048, 1080, 50}},
    {"SMPTE 2048 - 2048p @ 48Hz", {2048, 1080, 48}},
    {"3840x2160p @ 24Hz", {3840, 2160, 24}},
    {"3840x2160p @ 25Hz", {3840, 2160, 25}},
    {"3840x2160p @ 30Hz", {3840, 2160, 30}},
    {"3840x2160p @ 50Hz", {3840, 2160, 50}},
    {"3840x2160p @ 60Hz", {3840, 2160, 60}},
    {"4096x2160p @ 24Hz", {4096, 2160, 24}},
    {"4096x2160p @ 25Hz", {4096, 2160, 25}},
    {"4096x2160p @ 30Hz", {4096, 2160, 30}},
    // The standard is named 48 Hz and runs at 48 Hz.
    {"4096x2160p @ 48Hz", {4096, 2160, 48}},
    {"4096x2160p @ 50Hz", {4096, 2160, 50}},
    {"4096x2160p @ 60Hz", {4096, 2160, 60}},
    {"SMPTE 259M - NTSC-480", {720, 480, 0}},
    {"7680x4320p @ 24Hz", {7680, 4320, 24}},
    {"7680x4320p @ 25Hz", {7680, 4320, 25}},
    {"7680x4320p @ 30Hz", {7680, 4320, 30}},
    {"7680x4320p @ 50Hz", {7680, 4320, 50}},
    {"7680x4320p @ 60Hz", {7680, 4320, 60}},
    {"3840x2160psf @ 24Hz", {3840, 2160, 24}},
    {"3840x2160psf @ 25Hz", {3840, 2160, 25}},
    {"3840x2160psf @ 30Hz", {3840, 2160, 30}},
    {"4096x2160psf @ 24Hz", {4096, 2160, 24}},
    {"4096x2160psf @ 25Hz", {4096, 2160, 25}},
    {"4096x2160psf @ 30Hz", {4096, 2160, 30}},
    {"8192x4320p @ 24Hz", {}},
    {"8192x4320p @ 25Hz", {}},
    {"8192x4320p @ 30Hz", {}},
    {"8192x4320p @ 48Hz", {}},
    {"8192x4320p @ 50Hz", {}},
    {"8192x4320p @ 60Hz", {}},
};
static_assert(std::size(kStandards) == 55);
}  // namespace

const char* VideoStandardName(uint32_t standard)
{
    return standard < std::size(kStandards) ? kStandards[standard].name : "Unknown video standard";
}

bool PictureOfStandard(uint32_t standard, StandardPicture& out)
{
    if (standard > 48) return false;
    out = kStandards[standard].picture;
    return true;
}

bool IsInterlacedStandard(uint32_t standard)
{
    constexpr uint32_t kInterlaced[] = {2, 3, 6, 7, 11, 12, 13, 20, 21, 22, 37, 43, 44, 45, 46, 47, 48};
    return std::find(std::begin(kInterlaced), std::end(kInterlaced), standard) != std::end(kInterlaced);
}

int TimecodeFramesPerSecond(uint32_t standard)
{
    switch (standard)
    {
    case 6: return 25;   // PAL
    case 7:              // NTSC
    case 37: return 30;  // NTSC-480
    case 2: return 25;   // 1080i, 50 fields a second
    case 3: return 30;   // 1080i, 60 fields a second
    default: break;
    }
    StandardPicture picture;
    return PictureOfStandard(standard, picture) ? picture.rate : 0;
}

const char* ErrorText(int code)
{
    switch (code)
    {
    case 0: return "No error";
    case 1: return "Fatal error occurred (should re-install)";
    case 2: return "Operation failed (undefined error)";
    case 3: return "Not enough resource to complete the operation";
    case 4: return "Not implemented yet";
    case 5: return "Required element was not found";
    case 6: return "Bad argument value";
    case 7: return "Invalid pointer";
    case 8: return "Invalid handle";
    case 9: return "Invalid property index";
    case 10: return "Invalid stream or invalid stream type";
    case 11: return "Resource is currently locked";
    case 12: return "Board is not available";
    case 13: return "Incoherent board state or register value";
    case 14: return "Incoherent driver state";
    case 15: return "Incoherent library state";
    case 16: return "Configuration is locked";
    case 17: return "Requested channel is already used or doesn't exist";
    case 18: return "Requested stream is already used";
    case 19: return "Property is read-only";
    case 20: return "Property is off-line only";
    case 21: return "Property is of TX streams";
    case 22: return "Time-out occurred";
    case 23: return "Stream is not running";
    case 24: return "Bad input signal, or unsupported standard";
    case 25: return "Bad genlock signal or unsupported standard";
    case 26: return "Frame already locked";
    case 27: return "Frame already unlocked";
    case 28: return "Selected video standard is incompatible with running clock system";
    case 29: return "ANC line is empty";
    case 30: return "ANC line is full";
    case 31: return "Buffer too small";
    case 32: return "Received ANC aren't standard";
    case 33: return "Invalid configuration";
    case 34: return "The loaded firmware is not compatible with the installed driver";
    case 35: return "The loaded VideomasterHD library is not compatible with the installed driver";
    case 36: return "The fail safe firmware is loaded. You need to upgrade your firmware";
    case 37: return "Property is of RX streams";
    case 38: return "Already initialized";
    case 39: return "Not initialized";
    case 40: return "Cross-thread";
    case 41: return "Incoherent data";
    case 42: return "Bad size";
    case 43: return "Wake up";
    case 44: return "Device removed";
    case 50: return "LTC source unlocked";
    case 51: return "Invalid access right";
    case 59: return "Invalid capability index";
    case 60: return "Symbol is deprecated";
    case 61: return "Device need restart";
    case 62: return "FW upgrade in progress";
    default: return "Unknown code error";
    }
}

const char* InterfaceName(uint32_t code)
{
    static const char* const kNames[] = {"Deprecated",
                                         "SD SMPTE 259",
                                         "HD SMPTE 292-1",
                                         "HD-Dual SMPTE 372",
                                         "3G Level A SMPTE 425-1",
                                         "4xHD Quadrants",
                                         "4x3G Level A Quadrants",
                                         "SD-Dual",
                                         "3G Level A Dual",
                                         "3G Level B Dual-Link",
                                         "4x3G Level B Dual-Link",
                                         "2x3G Level B Dual-Stream 425-3",
                                         "4x3G Level A 425-5",
                                         "4x3G Level B Dual-Link 425-5",
                                         "3G Level B Dual-Link Dual",
                                         "2x3G Level B Dual-Stream 425-3 Dual",
                                         "4xHD Quadrants Dual",
                                         "4x3G Level A Quadrants Dual",
                                         "4x3G Level A 425-5 Dual",
                                         "4x3G Level B Dual-Link Dual",
                                         "4x3G Level B Dual-Link 425-5 Dual",
                                         "3G Level A SMPTE 425-1 Tico",
                                         "HD SMPTE 292-1 Tico",
                                         "6G SMPTE 2081-10",
                                         "12G SMPTE 2082-10"};
    if (code < std::size(kNames)) return kNames[code];
    switch (code)
    {
    case 27: return "4x12G SMPTE 2082-10";
    case 30: return "4x6G SMPTE 2081-12";
    case 31: return "4x12G SMPTE 2082-12";
    default: return "Unknown interface";
    }
}
}  // namespace deltacast
