/*
 * Turns a NotchLC payload into an RGBA8 texture with two OpenGL compute passes. The constructor
 * builds the programmes, InitTextures creates the textures and the payload buffer for one picture
 * size, and DecodeFrame then parses and uploads a payload and runs the passes through Dispatch.
 * The first pass finds the luma bits of the 4 x 4 blocks and leaves them in the bitfield texture;
 * the second reads them there and adds chroma and, if present, alpha. Set-up failures go to the
 * log and a message box, those of a frame to m_lastError. A GL context must be current throughout.
 */
#include "assets/playback/decoding/NotchLcDecoder.h"

#include "assets/playback/PlayerMessageBoxes.h"
#include "core/util/LogMessage.h"
#include "core/util/TextConversion.h"

#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace
{
constexpr const char* kCategory = "NotchLC decoder";

// Functions and bindings shared by the three programmes.
constexpr const char* kCommonSource = R"GLSL(
layout(binding = 0, rg32ui) uniform uimage2D Bitfield;
// The RGBA8 output, written as packed words (one store per pixel, no format conversion).
layout(binding = 1, r32ui) uniform writeonly uimage2D Output;
layout(binding = 2, r32ui) uniform readonly uimageBuffer Payload;

uniform uint LumaRowDataOffset;
uniform uint ChromaOffsetDataOffset;
uniform uint LumaControlDataOffset;
uniform uint AlphaControlWordOffset;
uniform uint ChromaDataOffset;
uniform uint NumBlocksX;
uniform uint NumBlocksY;
uniform uint NumChromaBlocksX;
uniform uint NumChromaBlocksY;
uniform uint OutputArrangement;

// Reads outside the buffer give 0: hostile offsets read zeros, never other memory.
uint W(uint index) { return imageLoad(Payload, int(index)).r; }

// The decoder's analogue YUV: red and blue come out exchanged, OutputArrangement swaps them.
vec3 YUVToRGB(float y, float u, float v)
{
    float up = (2.0 * u - 1.0) * 0.436;
    float vp = (2.0 * v - 1.0) * 0.615;
    float b = y + 1.14 * vp;
    float g = y - 0.395 * up - 0.581 * vp;
    float r = y + 2.033 * up;
    return vec3(r, g, b);
}

uint RowBits(uint control, uint row) { return ((control >> (24u + 2u * row)) & 3u) + 1u; }

uint GetNumBitsFromControlWord(uint control)
{
    return 4u * (RowBits(control, 0u) + RowBits(control, 1u) + RowBits(control, 2u) + RowBits(control, 3u));
}

// count bits (1..32) at bit position start of the 64-bit field (low, high).
uint Bits64(uvec2 field, uint start, uint count)
{
    uint mask = count >= 32u ? 0xffffffffu : ((1u << count) - 1u);
    if (start >= 32u) return (field.y >> (start - 32u)) & mask;
    uint value = field.x >> start;
    if (start + count > 32u) value |= field.y << (32u - start);
    return value & mask;
}

// The weight (0..3) of control point (i, j) of a chroma set on the 5x5 grid: row 4 continues
// the slope of rows 2 and 3, column 4 repeats column 3. U and V are the same affine map of the
// weight, so weights are interpolated and mapped once.
float ControlWeight(uint d1, uint i, uint j)
{
    uint ci = min(i, 3u);
    if (j <= 3u) return float((d1 >> (8u * j + 2u * ci)) & 3u);
    return 2.0 * float((d1 >> (24u + 2u * ci)) & 3u) - float((d1 >> (16u + 2u * ci)) & 3u);
}

// (U, V) of a chroma set for an interpolated weight.
vec2 ChromaOfWeight(uint d0, float weight)
{
    vec2 lo = vec2(float(d0 & 255u), float((d0 >> 8u) & 255u)) / 255.0;
    vec2 hi = vec2(float((d0 >> 16u) & 255u), float((d0 >> 24u) & 255u)) / 255.0;
    return weight / 3.0 * (hi - lo) + lo;
}

float DecodeAlphaBlock(uvec2 data, uint row, uint column)
{
    float lo = float(data.x & 255u) / 255.0;
    float hi = float((data.x >> 8u) & 255u) / 255.0;
    uint value = Bits64(data, 16u + 3u * (row * 4u + column), 3u);
    return float(value) / 7.0 * (hi - lo) + lo;
}
)GLSL";

// One invocation per block row: the running bit offset of each block, and its 64 bits.
constexpr const char* kBitfieldSource = R"GLSL(
void main()
{
    uint row = gl_GlobalInvocationID.x;
    if (row >= NumBlocksY) return;
    uint base = ChromaDataOffset + W(7u) + W(8u);
    uint rowStart = W(LumaRowDataOffset + row) * 8u;
    uint cursor = 0u;
    for (uint i = 0u; i < NumBlocksX; ++i)
    {
        uint control = W(LumaControlDataOffset + row * NumBlocksX + i);
        uint position = rowStart + cursor;
        uint word = base + position / 32u;
        uint shift = position % 32u;
        uint w0 = W(word);
        uint w1 = W(word + 1u);
        uvec2 bits = uvec2(w0, w1);
        if (shift != 0u)
        {
            uint w2 = W(word + 2u);
            bits = uvec2((w0 >> shift) | (w1 << (32u - shift)), (w1 >> shift) | (w2 << (32u - shift)));
        }
        imageStore(Bitfield, ivec2(int(i), int(row)), uvec4(bits, 0u, 0u));
        cursor += GetNumBitsFromControlWord(control);
    }
}
)GLSL";

// One work group per 16x16 chroma block, one invocation per 2x2 pixels.
constexpr const char* kColourSource = R"GLSL(
void StorePixel(ivec2 at, float y, vec2 uv, float a)
{
    vec4 colour = vec4(YUVToRGB(y, uv.x, uv.y), a);
    colour = floor(clamp(colour, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
    if (OutputArrangement != 0u) colour = colour.bgra;
    imageStore(Output, at, uvec4(packUnorm4x8(colour), 0u, 0u, 0u));
}

void main()
{
    uvec2 g = gl_GlobalInvocationID.xy;
    uint k = gl_WorkGroupID.x + gl_WorkGroupID.y * NumChromaBlocksX;
    uvec2 sp = gl_LocalInvocationID.xy * 2u;

    uint offset = W(ChromaOffsetDataOffset + k) + ChromaDataOffset;
    uint pattern = W(offset);
    offset += 1u;
    uvec2 p = sp;
    uint shift = 2u;
    float factor = 0.25;
    if (pattern != 0u)
    {
        uint q = (sp.x >= 8u ? 1u : 0u) + (sp.y >= 8u ? 2u : 0u);
        for (uint e = 0u; e < q; ++e) offset += ((pattern >> e) & 1u) != 0u ? 2u : 8u;
        if (((pattern >> q) & 1u) != 0u)
        {
            p = sp % 8u;
            shift = 1u;
            factor = 0.5;
        }
        else
        {
            uvec2 m = sp % 8u;
            offset += 2u * ((m.x >= 4u ? 1u : 0u) + (m.y >= 4u ? 2u : 0u));
            p = sp % 4u;
            shift = 0u;
            factor = 1.0;
        }
    }
    uint d0 = W(offset);
    uint d1 = W(offset + 1u);
    // The four pixels of a set with spaced control points share one cell of them; sets with a
    // control point per pixel need no mixing.
    uvec2 cell = p >> shift;
    float c00 = ControlWeight(d1, cell.x, cell.y);
    float c10 = ControlWeight(d1, cell.x + 1u, cell.y);
    float c01 = ControlWeight(d1, cell.x, cell.y + 1u);
    float c11 = ControlWeight(d1, cell.x + 1u, cell.y + 1u);

    uvec2 block = g / 2u;
    uint control = W(LumaControlDataOffset + block.y * NumBlocksX + block.x);
    uvec2 bits = imageLoad(Bitfield, ivec2(block)).xy;
    uvec2 inBlock = sp % 4u;
    // The invocation's two rows of the block, two values of each.
    float lumaLo = float(control & 4095u) / 4095.0;
    float lumaRange = float((control >> 12u) & 4095u) / 4095.0 - lumaLo;
    uint rowStart = inBlock.y == 0u ? 0u : 4u * (RowBits(control, 0u) + RowBits(control, 1u));
    uint n0 = RowBits(control, inBlock.y);
    uint n1 = RowBits(control, inBlock.y + 1u);
    uint pair0 = Bits64(bits, rowStart + inBlock.x * n0, 2u * n0);
    uint pair1 = Bits64(bits, rowStart + 4u * n0 + inBlock.x * n1, 2u * n1);
    float step0 = lumaRange / float((1u << n0) - 1u);
    float step1 = lumaRange / float((1u << n1) - 1u);
    vec4 luma = vec4(float(pair0 & ((1u << n0) - 1u)), float(pair0 >> n0), float(pair1 & ((1u << n1) - 1u)),
                     float(pair1 >> n1)) * vec4(step0, step0, step1, step1) + lumaLo;

    vec4 alpha = vec4(1.0);
#ifdef WITH_ALPHA
    uint alphaWord = W(AlphaControlWordOffset + 2u * k);
    uint alphaOffset = W(AlphaControlWordOffset + 2u * k + 1u);
    uint macro = (sp.y / 4u) * 4u + sp.x / 4u;
    uint code = (alphaWord >> (2u * macro)) & 3u;
    if (code == 0u) alpha = vec4(0.0);
    else if (code == 2u)
    {
        // Coded macro blocks are stored in order, two words each.
        uint below = alphaWord & ((1u << (2u * macro)) - 1u);
        uint n = uint(bitCount((below & 0xAAAAAAAAu) & ~((below & 0x55555555u) << 1u)));
        uint at = ChromaDataOffset + W(7u) + alphaOffset + 2u * n;
        uvec2 data = uvec2(W(at), W(at + 1u));
        alpha = vec4(DecodeAlphaBlock(data, inBlock.y, inBlock.x), DecodeAlphaBlock(data, inBlock.y, inBlock.x + 1u),
                     DecodeAlphaBlock(data, inBlock.y + 1u, inBlock.x), DecodeAlphaBlock(data, inBlock.y + 1u, inBlock.x + 1u));
    }
#endif

    vec4 weights = vec4(c00, c10, c01, c11);
    if (shift != 0u)
    {
        vec2 f0 = vec2(p & uvec2((1u << shift) - 1u)) * factor;
        vec2 f1 = f0 + vec2(factor);
        vec4 fx = vec4(f0.x, f1.x, f0.x, f1.x), fy = vec4(f0.y, f0.y, f1.y, f1.y);
        weights = mix(mix(vec4(c00), vec4(c10), fx), mix(vec4(c01), vec4(c11), fx), fy);
    }
    ivec2 origin = ivec2(2u * g);
    StorePixel(origin, luma.x, ChromaOfWeight(d0, weights.x), alpha.x);
    StorePixel(origin + ivec2(1, 0), luma.y, ChromaOfWeight(d0, weights.y), alpha.y);
    StorePixel(origin + ivec2(0, 1), luma.z, ChromaOfWeight(d0, weights.z), alpha.z);
    StorePixel(origin + ivec2(1, 1), luma.w, ChromaOfWeight(d0, weights.w), alpha.w);
}
)GLSL";

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero in the length, and a shader without a log reports 0. The
    // string has at least one character either way, so it can end in a zero or hold nothing else;
    // callers pass it on through c_str(), which cuts it there and turns an absent log into an
    // empty detail.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log;
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // Sized as in ShaderLog, with the same trailing zero for the caller to cut off.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log;
}

// A set-up failure: the operator sees it in a message box (a clip without a picture otherwise
// gives no reason), and the log keeps it for a machine that nobody watches.
void SetUpFailed(const std::string& box, const std::string& detail = std::string())
{
    // The texts go in as arguments, not as the format, so a percent sign in a driver's log is
    // printed as it is.
    LogMessage(kCategory, LogLevel_Error, "%s%s%s", box.c_str(), detail.empty() ? "" : " ", detail.c_str());
    ShowPlayerMessageBox("Error", box);
    if (!detail.empty()) ShowPlayerMessageBox("Error", detail);
}

// glGetError also clears the error it returns. The error may come from any GL call since the last
// check, so a check belongs right after the step that its text names.
bool NoError(const char* box)
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return true;
    SetUpFailed(box);
    return false;
}

// The shared functions compiled on their own, so that a fault in them is told apart from a
// fault of one programme.
bool CommonSourceCompiles()
{
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    if (!shader) return false;
    // This text has no main and no group size, so it can be compiled but not linked into a
    // programme. The version line has to be the first part.
    const char* parts[] = {"#version 430\n", kCommonSource};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    glDeleteShader(shader);
    return status != 0;
}
}  // namespace

NotchLCDecompressorGPU_OpenGL::NotchLCDecompressorGPU_OpenGL()
{
    // Small groups for the row pass: a software GL runs each group on one thread, and 1080p
    // has only 270 rows.
    if (!CommonSourceCompiles()) SetUpFailed("Failed to compile common shader.");
    // The group size of 8 rows has to agree with the division by 8 in Dispatch; a change to one
    // without the other leaves rows undecoded or starts needless groups. A failed common check
    // does not end the constructor, so the programmes still report their own faults.
    m_bitfieldProgram = CompileProgram(kBitfieldSource, "layout(local_size_x = 8) in;\n");
    // 8 x 8 invocations of 2 x 2 pixels cover the 16 x 16 pixels of a chroma block. The shader
    // takes its chroma block index from the work group, so this size cannot change on its own.
    m_colourProgram = CompileProgram(kColourSource, "layout(local_size_x = 8, local_size_y = 8) in;\n");
    // The same source with the alpha branch compiled in. The define travels in the group size text
    // because that part comes after the version line and before the code that tests it.
    m_colourAlphaProgram =
        CompileProgram(kColourSource, "#define WITH_ALPHA 1\nlayout(local_size_x = 8, local_size_y = 8) in;\n");
}

NotchLCDecompressorGPU_OpenGL::~NotchLCDecompressorGPU_OpenGL()
{
    // Names that are 0 are skipped, such as that of a programme that failed to compile.
    for (GLuint program : {m_bitfieldProgram, m_colourProgram, m_colourAlphaProgram})
        if (program) glDeleteProgram(program);
    const GLuint textures[] = {m_bitfieldTexture, m_outputTexture, m_bufferTexture};
    for (GLuint texture : textures)
        if (texture) glDeleteTextures(1, &texture);
    if (m_payloadBuffer) glDeleteBuffers(1, &m_payloadBuffer);
}

// Returns 0 after any failure, with the failure reported and the GL objects made so far deleted,
// so the caller has nothing to clean up.
unsigned NotchLCDecompressorGPU_OpenGL::CompileProgram(const char* source, const char* localSize)
{
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    if (!shader)
    {
        SetUpFailed("Failed to compile shader.", "Compute shaders (OpenGL 4.3) are not available.");
        return 0;
    }
    // The order matters: version first, then the group size and defines, then the shared bindings
    // and functions, which the programme's own source calls and GLSL needs declared beforehand.
    const char* parts[] = {"#version 430\n", localSize, kCommonSource, source};
    glShaderSource(shader, 4, parts, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status)
    {
        SetUpFailed("Failed to compile shader.", ShaderLog(shader).c_str());
        glDeleteShader(shader);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (!status)
    {
        SetUpFailed("Failed to link program.", ProgramLog(program).c_str());
        glDeleteProgram(program);
        glDeleteShader(shader);
        return 0;
    }
    // Validation asks whether the programme can run in the GL state of this moment, which is more
    // than linking tells.
    glValidateProgram(program);
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    if (!status)
    {
        SetUpFailed("Failed to validate program.");
        glDeleteProgram(program);
        glDeleteShader(shader);
        return 0;
    }
    // Once detached, the shader is freed by the delete at once. While attached it would only be
    // marked and would live as long as the programme, which is why the failure paths above delete
    // the programme too.
    glDetachShader(program, shader);
    glDeleteShader(shader);
    return program;
}

bool NotchLCDecompressorGPU_OpenGL::InitTextures(int width, int height)
{
    // The tests for values below 1 come first, so the casts to unsigned see positive numbers and a
    // negative side cannot turn into a huge one.
    if (width < 1 || height < 1 || uint32_t(width) > kNotchLcMaxSide || uint32_t(height) > kNotchLcMaxSide)
    {
        SetUpFailed(FormatString("Picture size %d x %d out of range.", width, height));
        return false;
    }
    // One 32-bit word per pixel is reserved for the payload. The cast makes the product 64-bit; in
    // int it would overflow from 2^29 pixels on.
    const int64_t bufferBytes = int64_t(width) * height * 4;
    GLint maxTexels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxTexels);
    // A texel of the buffer texture is one 4-byte word, so the number of texels equals the number
    // of pixels: 3840 x 2160 needs 8294400. The limit differs between GL implementations and has
    // to be asked for.
    if (bufferBytes / 4 > maxTexels)
    {
        SetUpFailed(FormatString("Picture %d x %d too large for a texture buffer of %d texels.", width, height, maxTexels));
        return false;
    }
    // DecodeFrame compares the size in each payload with these two, since the storage made below
    // is fixed to them.
    m_width = width;
    m_height = height;

    glGenTextures(1, &m_outputTexture);
    glBindTexture(GL_TEXTURE_2D, m_outputTexture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!NoError("OpenGL error while initialising textures. (2)")) return false;
    if (!NoError("OpenGL error while initialising ciGpuOutputTexture texture.")) return false;

    glGenTextures(1, &m_bitfieldTexture);
    glBindTexture(GL_TEXTURE_2D, m_bitfieldTexture);
    // One texel per 4 x 4 luma block, holding its 64 bits as two words. Rounding up keeps a
    // partial block at the edge: a width of 1918 gives 1921 / 4 = 480 texels, where plain division
    // would give 479.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RG32UI, (width + 3) / 4, (height + 3) / 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!NoError("OpenGL error while initialising m_bitfieldTexture texture.")) return false;

    glGenBuffers(1, &m_payloadBuffer);
    // glGenBuffers only reserves a name; this first bind creates the buffer object, which
    // glTexBuffer needs to exist.
    glBindBuffer(GL_TEXTURE_BUFFER, m_payloadBuffer);
    glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(bufferBytes), nullptr, GL_DYNAMIC_DRAW);
    glGenTextures(1, &m_bufferTexture);
    glBindTexture(GL_TEXTURE_BUFFER, m_bufferTexture);
    // The texture is a view of the buffer, not a copy, so later uploads into the buffer show up in
    // it without attaching it again. R32UI lets the shaders address the payload by 32-bit word.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, m_payloadBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    return NoError("OpenGL error while initialising gpuDecompressBuffer buffer.") &&
           NoError("OpenGL error while initialising textures.");
}

// Failures here raise no message box; the reason is left in m_lastError and the caller gets false.
// The steps stop at the first failure, so the passes do not run on a payload that was refused or
// not uploaded.
bool NotchLCDecompressorGPU_OpenGL::DecodeFrame(const uint8_t* payload, size_t size, uint32_t arrangement)
{
    // Cleared first, so that after a successful frame no text of an earlier failure remains.
    m_lastError.clear();
    NotchLcLayout layout;
    const NotchLcPayloadResult parsed = ParseNotchLcPayload(payload, size, layout);
    if (parsed != NotchLcPayload_Ok)
    {
        m_lastError = NotchLcPayloadResultText(parsed);
        return false;
    }
    // The textures cannot be resized, so a payload of another size is refused before it is
    // uploaded. The buffer test covers a set-up that ended before the buffer was made.
    if (int(layout.width) != m_width || int(layout.height) != m_height || !m_payloadBuffer)
    {
        m_lastError = "picture size differs from the stream's";
        return false;
    }
    // An error left by earlier GL code is caught here, so that the checks below speak for the
    // upload and the passes alone. Reading it also clears it.
    if (glGetError() != GL_NO_ERROR)
    {
        m_lastError = "OpenGL error pending";
        return false;
    }
    glBindBuffer(GL_TEXTURE_BUFFER, m_payloadBuffer);
    // The byte count comes from the parsed layout, not from size. GL raises an error if it exceeds
    // the storage made in InitTextures, and the next check picks that up.
    glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(layout.uploadBytes), payload);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);

    if (glGetError() != GL_NO_ERROR)
    {
        m_lastError = "OpenGL error in the upload";
        return false;
    }
    if (!Dispatch(layout, arrangement))
    {
        m_lastError = "OpenGL error in the decode passes";
        return false;
    }
    return true;
}

void NotchLCDecompressorGPU_OpenGL::SetUniforms(unsigned program, const NotchLcLayout& l, uint32_t arrangement)
{
    // The offsets count 32-bit words, because the shaders use them as texel indices into the
    // payload. The names must match the uniforms in kCommonSource letter by letter; a mismatch
    // would pass silently below.
    const std::pair<const char*, uint32_t> values[] = {
        {"LumaRowDataOffset", l.lumaRowDataOffset},
        {"ChromaOffsetDataOffset", l.chromaOffsetDataOffset},
        {"LumaControlDataOffset", l.lumaControlDataOffset},
        {"AlphaControlWordOffset", l.alphaControlWordOffset},
        {"ChromaDataOffset", l.chromaDataOffset},
        {"NumBlocksX", l.blocksX},
        {"NumBlocksY", l.blocksY},
        {"NumChromaBlocksX", l.chromaBlocksX},
        {"NumChromaBlocksY", l.chromaBlocksY},
        {"OutputArrangement", arrangement},
    };
    for (const auto& [name, value] : values)
    {
        const GLint location = glGetUniformLocation(program, name);
        // A uniform that a programme does not use can have location -1: the row pass, for one, has
        // no need of OutputArrangement. glProgramUniform1ui names its programme, so the one in use
        // does not matter.
        if (location >= 0) glProgramUniform1ui(program, location, value);
    }
}

bool NotchLCDecompressorGPU_OpenGL::Dispatch(const NotchLcLayout& layout, uint32_t arrangement)
{
    if (!Ready()) return false;
    // Units 0 to 2 match the binding numbers in kCommonSource.
    glBindImageTexture(0, m_bitfieldTexture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RG32UI);
    // The texture is RGBA8 but is bound as R32UI. GL allows this because both have 32 bits per
    // texel, and it lets the shader store a packed pixel as one word.
    glBindImageTexture(1, m_outputTexture, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32UI);
    glBindImageTexture(2, m_bufferTexture, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);

    // A block takes 16 to 64 luma bits depending on its control word, so its start depends on the
    // blocks before it in the row, and a row has to be walked in order. A row entry of 100 bytes
    // starts at bit 800, word 25; if the first block's rows use 1, 2, 1 and 2 bits per pixel, it
    // takes 4 x 6 = 24 bits and the second starts at bit 824, word 25, shift 24.
    glUseProgram(m_bitfieldProgram);
    SetUniforms(m_bitfieldProgram, layout, arrangement);
    // Rounded up to whole groups: 270 rows give 277 / 8 = 34 groups, or 272 invocations, and the
    // last two return at once because their row is past NumBlocksY.
    glDispatchCompute((layout.blocksY + 7) / 8, 1, 1);
    // The colour pass loads what the row pass has just stored. Without the barrier it could read
    // bits of an earlier frame.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    // Without alpha data the plain programme writes alpha 1. With it, a 2-bit code per 4 x 4
    // pixels decides: 0 is transparent, 2 is coded in two words, the others are opaque. Coded
    // blocks are found by counting the codes of 2 before them: after codes 2 and 1, a third block
    // with code 2 has its data 2 words in.
    const GLuint colour = layout.hasAlpha ? m_colourAlphaProgram : m_colourProgram;
    // A chroma block starts with a pattern word. If it is 0, one control set spans all 16 x 16
    // pixels; otherwise a set bit gives its 8 x 8 quadrant one set of 2 words, and a clear bit
    // four sets, 8 words. With pattern 1, the data of quadrant 3 begins 2 + 8 + 8 = 18 words after
    // the pattern word.
    glUseProgram(colour);
    SetUniforms(colour, layout, arrangement);
    // Invocation (3, 5) of group (1, 2) has the global position (11, 21): it writes pixels 22 and
    // 23 of rows 42 and 43 and reads luma block (5, 10). Where a group reaches past the picture,
    // GL discards the stores.
    glDispatchCompute(layout.chromaBlocksX, layout.chromaBlocksY, 1);
    // The output is next sampled, drawn into or read back.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT |
                    GL_FRAMEBUFFER_BARRIER_BIT);
    glUseProgram(0);
    // Unbinding keeps later GL code from reaching these textures through the image units.
    for (GLuint unit = 0; unit < 3; ++unit) glBindImageTexture(unit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);
    return glGetError() == GL_NO_ERROR;
}
