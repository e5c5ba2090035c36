// NotchLC pictures rebuilt on the GPU with GL 4.3 compute: the payload goes into a buffer in
// one upload, a first pass gathers the 64 luma bits of every 4x4 block (a running sum along
// each block row), a second decodes luma, chroma and alpha for every pixel into an RGBA8
// texture. Render thread only, with the GL context current; the object owns its GL names.
#pragma once

#include "assets/playback/decoding/NotchLcPayload.h"

#include <cstddef>
#include <cstdint>
#include <string>

class NotchLCDecompressorGPU_OpenGL
{
public:
    // Compiles the three programmes; a failure leaves the programme 0 (Ready() tells) and a
    // log line with the GL log.
    NotchLCDecompressorGPU_OpenGL();
    ~NotchLCDecompressorGPU_OpenGL();
    NotchLCDecompressorGPU_OpenGL(const NotchLCDecompressorGPU_OpenGL&) = delete;
    NotchLCDecompressorGPU_OpenGL& operator=(const NotchLCDecompressorGPU_OpenGL&) = delete;

    bool Ready() const { return m_bitfieldProgram && m_colourProgram && m_colourAlphaProgram; }
    // Compiles source (after the shared functions) into a programme; 0 on failure.
    unsigned CompileProgram(const char* source, const char* localSize);
    // The output, bitfield and payload objects for pictures of width x height.
    bool InitTextures(int width, int height);
    // Uploads one payload and decodes it into the output texture. False, with the output as
    // it was, for a payload that does not parse or is not of the initialised size, or on a
    // GL error (pending before, or raised by the upload or the passes).
    bool DecodeFrame(const uint8_t* payload, size_t size, uint32_t arrangement);
    bool Dispatch(const NotchLcLayout& layout, uint32_t arrangement);

    unsigned OutputTexture() const { return m_outputTexture; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Why the last DecodeFrame failed; empty after a success.
    const std::string& LastError() const { return m_lastError; }

private:
    void SetUniforms(unsigned program, const NotchLcLayout& layout, uint32_t arrangement);

    int m_width = 1, m_height = 1;
    unsigned m_payloadBuffer = 0;
    unsigned m_bitfieldTexture = 0;
    unsigned m_colourAlphaProgram = 0;
    unsigned m_colourProgram = 0;
    unsigned m_bitfieldProgram = 0;
    unsigned m_outputTexture = 0;
    unsigned m_bufferTexture = 0;
    std::string m_lastError;
};
