// Shared pieces of the warp tests: a headless GL context with the warp layer's resources
// released after each test, and pictures to warp.
#pragma once

#include "mapping/warping/WarpGl.h"
#include "render/RenderTestKit.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vxtest
{
class WarpGlTest : public GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        warpgl::GetWarpHost() = {};
    }
    void TearDown() override
    {
        warpgl::ReleaseWarpGlResources();
        warpgl::GetWarpHost() = {};
        GlTest::TearDown();
    }
};

// Four quadrants as the picture shows them (y down): red top-left, green top-right, blue
// bottom-left, white bottom-right. Rows are stored bottom up, as a y-down drawing leaves them.
inline GlTextureRef QuadrantTexture(int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
        {
            const int yTop = height - 1 - row;
            const bool right = x >= width / 2, bottom = yTop >= height / 2;
            std::array<std::uint8_t, 4> c = !bottom ? (right ? std::array<std::uint8_t, 4>{0, 255, 0, 255}
                                                             : std::array<std::uint8_t, 4>{255, 0, 0, 255})
                                                    : (right ? std::array<std::uint8_t, 4>{255, 255, 255, 255}
                                                             : std::array<std::uint8_t, 4>{0, 0, 255, 255});
            for (int k = 0; k < 4; ++k) pixels[(static_cast<std::size_t>(row) * width + x) * 4 + k] = c[k];
        }
    GlTexture::Format format;
    format.minFilter = GL_NEAREST;
    format.magFilter = GL_NEAREST;
    return GlTexture::Create2D(width, height, pixels.data(), format);
}

inline bool Near(const std::array<int, 4>& a, const std::array<int, 4>& b, int tolerance = 2)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}
}  // namespace vxtest
