// A texture sampled on the GPU at a list of texture coordinates, all points in one pass. The
// coordinates and colours live in two buffer sets that take turns: a pass of the built-in
// point-sampling program reads one set and captures every point's colour (and its coordinate,
// passed through) into the other by transform feedback, and the colours are read back once.
// Main (GL) thread only.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <memory>
#include <span>

class GlFbo;

class GlPointSampler
{
public:
    GlPointSampler() = default;
    ~GlPointSampler() { Release(); }
    GlPointSampler(const GlPointSampler&) = delete;
    GlPointSampler& operator=(const GlPointSampler&) = delete;

    // New buffer sets for the points (coordinates and starting colours of the same length, any
    // number, none included); the set index starts at 1, so the first pass reads set 0.
    void Build(std::span<const glm::vec2> coordinates, std::span<const glm::vec4> colours);
    // Deletes the names in the context they were made in; without that context current they
    // are only forgotten, since a GL call would then reach no context or another one.
    void Release();
    bool Built() const { return mVertexArrays[0] != 0; }
    // The set the last pass read (1 before the first pass).
    int SetIndex() const { return mSet; }
    // New coordinates for the set the next pass reads.
    void WriteCoordinates(std::span<const glm::vec2> coordinates);
    // One pass over `texture` (a GL 2D texture name): turns the sets, captures into the other
    // one and reads the colours back into `colours` (one per point). False when nothing ran:
    // no buffers, or the sampling program is missing. The caller's GL bindings are kept.
    bool Sample(unsigned texture, std::span<glm::vec4> colours);

private:
    std::size_t mCount = 0;
    int mSet = 1;
    std::array<unsigned, 2> mVertexArrays{};
    std::array<unsigned, 2> mFeedbacks{};
    std::array<unsigned, 2> mCoordinateBuffers{};
    std::array<unsigned, 2> mColourBuffers{};
    // A draw needs a complete framebuffer even while rasterising nothing: this one stands in
    // when the caller has none bound.
    std::shared_ptr<GlFbo> mStandInTarget;
    const void* mContext = nullptr;  // the GL context the names were made in
};
