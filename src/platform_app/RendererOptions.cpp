/*
 * Nests four loops to list the pixel formats, so the innermost value gives way first: samples,
 * then stencil, then depth, and colour last. A colour option below 8 or a depth below 16 yields an
 * empty list.
 */
#include "platform_app/RendererOptions.h"

namespace vxapp
{
std::vector<PixelFormatRequest> PixelFormatCandidates(const RendererOptions& options)
{
    std::vector<PixelFormatRequest> out;
    for (int c = options.colourBitsPerChannel; c >= 8; c -= 2)
    {
        for (int d = options.depthBits; d >= 16; d -= 8)
        {
            for (int s = options.stencil ? 8 : 0; s >= 0; s -= 8)
            {
                PixelFormatRequest request;
                request.colourBits = c;
                request.alphaBits = c == 8 ? 8 : 0;
                request.depthBits = d;
                request.stencilBits = s;
                if (options.multisampleCount < 0)
                {
                    request.samples = -1;
                    out.push_back(request);
                    continue;
                }
                // Integer halving ends at 0, which is itself tried: 4 gives 4, 2, 1, 0, and 0
                // gives a single request.
                for (int m = options.multisampleCount;; m /= 2)
                {
                    request.samples = m;
                    out.push_back(request);
                    if (m == 0)
                        break;
                }
            }
        }
    }
    return out;
}
}
