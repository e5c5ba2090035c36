// Draws one decoded planar YUV 4:2:0 frame (8 bits per sample) into the bound framebuffer as
// RGB: luma goes up as a single-channel texture, the two chroma planes interleaved as one
// two-channel texture, and a fragment programme converts them with BT.601 coefficients
// (limited or full range), times a colour multiplier. Render thread only, with the GL context
// current.
#pragma once

#include "render/shaders/GlProgram.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

struct AVFrame;

namespace yuv
{
// A frame's planes as the drawer reads them (also what Draw takes from an AVFrame).
struct Planes
{
    int width = 0, height = 0;
    const std::uint8_t* data[3] = {nullptr, nullptr, nullptr};
    int linesize[3] = {0, 0, 0};
    bool limitedRange = true;
};

class Render
{
public:
    Render() = default;
    ~Render();
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    // Builds the programme and the full-target rectangle (clip space, no matrices); releases
    // any previous programme first. Sets ready when the programme was built.
    void Init();
    // Uploads and draws one frame over the whole bound target (viewport as set by the caller).
    // Frames of another pixel format than 8-bit 4:2:0 (yuv420p, yuvj420p), without planes or
    // with strides shorter than their rows are not drawn (false). Limited range unless the
    // frame says full (JPEG) range. A new frame size re-sizes the plane buffers and textures.
    // The picture's first row lands at the bottom of clip space, or at its top with
    // firstRowAtTop (targets drawn y-down, as the player's are).
    bool Draw(const AVFrame* frame, glm::vec4 multipliers, bool firstRowAtTop = false);
    bool Draw(const Planes& planes, glm::vec4 multipliers, bool firstRowAtTop = false);
    // Empties the plane buffers, releases textures, programme and rectangle; clears ready.
    void Reset();

    bool IsReady() const { return m_ready; }
    // The luma (0) and interleaved chroma (1) textures (0 before the first Draw) and the frame
    // size they were made for.
    unsigned GetTexture(int plane) const { return (plane >= 0 && plane < 2) ? m_textures[plane] : 0; }
    int GetTextureWidth() const { return m_textureWidth; }
    int GetTextureHeight() const { return m_textureHeight; }
    // How many of the last frame's planes had rows longer than their width (padded strides).
    int GetLastPackedPlanes() const { return m_lastPacked; }

private:
    void ReleaseGl();

    unsigned m_textures[2] = {0, 0};
    GlProgramRef m_program;
    unsigned m_vao = 0, m_vbo = 0;  // the full-target rectangle
    std::vector<std::uint8_t> m_planeBuffers[2];  // packed luma, interleaved chroma
    int m_textureWidth = 0, m_textureHeight = 0;
    int m_lastPacked = 0;
    bool m_ready = false;
};
}  // namespace yuv
