// OpenGL context options of every window, and the order in which pixel formats are tried:
// colour bits per channel from the option down by 2 while >= 8, depth down by 8 while >= 16,
// stencil 8 or 0 down by 8, samples halving down to 0.
#pragma once

#include <vector>

namespace vxapp
{
struct RendererOptions
{
    bool coreProfile = true;
    int majorVersion = 3;
    int minorVersion = 2;
    int multisampleCount = 0; // negative: samples are not requested at all
    bool stencil = false;
    int colourBitsPerChannel = 8; // 10 when "HdrMode" is set
    int depthBits = 24;
    bool debugContext = false;
};

struct PixelFormatRequest
{
    int colourBits = 8; // per channel
    int alphaBits = 8;  // 8 with 8-bit colour; 0 (the format's own alpha) with 10-bit colour
    int depthBits = 24;
    int stencilBits = 0;
    int samples = 0; // -1: not part of the request
};

// Every request in the order the search tries them, best first.
std::vector<PixelFormatRequest> PixelFormatCandidates(const RendererOptions& options);
}
