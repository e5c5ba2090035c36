/*
 * Reads a CSV pixel map into points, each with a texel position and a DMX address, and fetches a
 * texture's colours at those points on the GPU. Load finds and parses the file, derives
 * coordinates and addresses, then builds two sets of GL buffers. Sample draws the points from one
 * set while transform feedback captures into the other, and swaps the roles on the next call. The
 * captured colours are copied back to the colours list. The lists points, uvs and colours run
 * parallel and must stay equally long.
 */
#include "nodes/texture/UvPixelMapSampler.h"

#include "assets/AssetFileLocation.h"
#include "core/util/GlFbo.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace
{
// A pixel map is a few thousand rows; anything this large is not one.
constexpr std::uintmax_t kLargestMapBytes = 64u << 20;

// Cuts at either kind of slash, because std::filesystem splits at backslashes on Windows alone:
// "C:\maps\wall.csv" becomes "wall.csv" on other platforms too.
std::filesystem::path BareFileName(const std::filesystem::path& path)
{
    const std::string text = path.string();
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? path : std::filesystem::path(text.substr(slash + 1));
}
} // namespace

UvPixelMapSampler::~UvPixelMapSampler()
{
    ClearPoints();
    ReleaseBuffers();
}

// Tries the path as given, then its bare file name, so a map can still be found when its folders
// differ. Returns the number of skipped rows, or -1 when the file is not found, cannot be read or
// yields no point.
int UvPixelMapSampler::Load(const std::filesystem::path& path, int mode, glm::ivec2 resolution)
{
    givenPath = path;
    storedPath = givenPath;
    if (LocateProjectFile("_Other", storedPath) == 0)
    {
        storedPath = BareFileName(givenPath);
        if (LocateProjectFile("_Other", storedPath) == 0) return -1;
    }
    separatorMode = mode;
    targetResolution = resolution;
    // Cleared before reading, so a read that fails leaves an empty map and not the earlier one.
    // When the file could not be located, the return above has left the earlier points and buffers
    // in place.
    ClearPoints();
    ReleaseBuffers();
    int result = ReadCsv();
    if (points.empty()) result = -1;
    loaded = result != -1;
    // The buffer names are zero here, so this fills the uvs list alone and BuildBuffers uploads it
    // to both sets. After BuildBuffers it would reach just one set.
    SetUseGridSize(useGridSize);
    // The stored offset: freshly read addresses are taken as the file gives them.
    SetDmxOffset(dmxOffset);
    BuildBuffers();
    return result;
}

int UvPixelMapSampler::ReadCsv()
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(storedPath, error);
    if (error || !std::filesystem::exists(status)) return -1;
    // A FIFO or device would hold up the frame or never end.
    if (!std::filesystem::is_regular_file(status))
    {
        LogMessage("DMX", LogLevel_Warning, "Pixel map \"%s\" is not a regular file; not read", storedPath.string().c_str());
        return -1;
    }
    // Measured first because the whole file goes into one string. The limit is 64 * 1,048,576 =
    // 67,108,864 bytes, and a file of exactly that size is still read.
    const std::uintmax_t size = std::filesystem::file_size(storedPath, error);
    if (error || size > kLargestMapBytes)
    {
        LogMessage("DMX", LogLevel_Warning, "Pixel map \"%s\" is larger than %ju bytes; not read",
                   storedPath.string().c_str(), kLargestMapBytes);
        return -1;
    }
    std::ifstream file(storedPath, std::ios::binary);
    if (!file) return -1;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const PixelMapCsv csv = ParsePixelMapCsv(text, separatorMode);
    if (csv.unreadableRows > 0)
        LogMessage("DMX", LogLevel_Warning,
                   "Pixel map \"%s\": %d row(s) with a value that is no whole number in range left out, the first in line %d",
                   storedPath.string().c_str(), csv.unreadableRows, csv.firstUnreadableLine);
    points = csv.points;
    uvs.assign(points.size(), glm::vec2(0.0f));
    colours.assign(points.size(), glm::vec4(0.0f));
    // Computed in 64 bits: a largest value of 2^31 - 1 has no successor in 32.
    const auto cells = [](int32_t largest) {
        const int64_t n = static_cast<int64_t>(largest) + 1;
        return static_cast<int>(n > INT32_MAX ? INT32_MAX : n);
    };
    // Positions count from zero, so a largest x of 639 makes a grid of 640 columns.
    gridSize = {cells(csv.largestX), cells(csv.largestY)};
    loaded = true;
    return csv.skippedRows;
}

// Turns texel positions into coordinates of texel centres, hence the added half: in a grid 4 wide,
// x = 0 gives 0.125 and x = 3 gives 0.875, while x = 4 gives 1.125 and counts as invalid. Invalid
// points are counted, not removed.
void UvPixelMapSampler::SetUseGridSize(bool flag)
{
    useGridSize = flag;
    invalidUvCount = 0;
    const glm::vec2 size = flag ? glm::vec2(gridSize) : glm::vec2(targetResolution);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float u = (static_cast<float>(points[i].x) + 0.5f) / size.x;
        const float v = (static_cast<float>(points[i].y) + 0.5f) / size.y;
        uvs[i] = {u, v};
        // Also counts the not-a-number of a zero size, which no comparison below passes.
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) ++invalidUvCount;
    }
    // Sample flips activeSet before it draws, so the set at 1 - activeSet is the one its next call
    // reads.
    const unsigned buffer = uvBuffers[static_cast<size_t>(1 - activeSet)];
    if (buffer != 0 && !uvs.empty())
    {
        GLint previous = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(uvs.size() * sizeof(glm::vec2));
        if (void* target = glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
        {
            std::memcpy(target, uvs.data(), static_cast<size_t>(bytes));
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
    }
    dirty = true;
}

// Shifts the addresses in place: the previous offset comes off and the new one goes on. From
// offset 0 to 600, universe 1 channel 10 is 512 + 10 + 600 = 1122, stored as universe 2 channel
// 98; back at offset 0 it is 522, universe 1 channel 10 again.
void UvPixelMapSampler::SetDmxOffset(int offset)
{
    const int previous = dmxOffset;
    dmxOffset = offset;
    invalidAddressCount = 0;
    for (PixelMapPoint& p : points)
    {
        vacatedUniverses.insert(p.universe);
        // In 64 bits: file values reach the int32 limits.
        const int64_t a = static_cast<int64_t>(p.universe) * 512 + p.channel - previous + offset;
        // Quotient and remainder also fit together below zero: -600 becomes universe -1, channel
        // -88, which adds up to -600 again, so a later shift still starts from the right address.
        const int64_t universe = a / 512;  // rounded toward zero
        p.universe = static_cast<int32_t>(universe);
        p.channel = static_cast<int32_t>(a - universe * 512);
        if (a < 512) ++invalidAddressCount;
    }
    dirty = true;
}

// Expects the names to be zero, as ReleaseBuffers leaves them: the glGen calls overwrite them, and
// objects still held would leak.
void UvPixelMapSampler::BuildBuffers()
{
    // The names may be released after the program's context is gone (its objects go last at
    // exit), where a GL entry point called for the first time cannot be looked up: these are
    // looked up now, and a deletion without a context is then harmless.
    glDeleteVertexArrays(0, nullptr);
    glDeleteTransformFeedbacks(0, nullptr);
    glDeleteBuffers(0, nullptr);
    const GLsizeiptr uvBytes = static_cast<GLsizeiptr>(uvs.size() * sizeof(glm::vec2));
    const GLsizeiptr colourBytes = static_cast<GLsizeiptr>(colours.size() * sizeof(glm::vec4));
    GLint previousBuffer = 0, previousArray = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    for (size_t i = 0; i < 2; ++i)
    {
        glGenBuffers(1, &uvBuffers[i]);
        glBindBuffer(GL_ARRAY_BUFFER, uvBuffers[i]);
        glBufferData(GL_ARRAY_BUFFER, uvBytes, uvs.empty() ? nullptr : uvs.data(), GL_DYNAMIC_COPY);
        glGenBuffers(1, &colourBuffers[i]);
        glBindBuffer(GL_ARRAY_BUFFER, colourBuffers[i]);
        glBufferData(GL_ARRAY_BUFFER, colourBytes, colours.empty() ? nullptr : colours.data(), GL_DYNAMIC_COPY);
    }
    // Vertex array i and feedback object i both refer to set i. Sample pairs the vertex array of
    // one set with the feedback object of the other, since GL leaves the result undefined when a
    // buffer is read while being captured into.
    for (size_t i = 0; i < 2; ++i)
    {
        glGenVertexArrays(1, &vertexArrays[i]);
        glBindVertexArray(vertexArrays[i]);
        glBindBuffer(GL_ARRAY_BUFFER, uvBuffers[i]);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, colourBuffers[i]);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(1);
        glGenTransformFeedbacks(1, &feedbacks[i]);
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedbacks[i]);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, uvBuffers[i]);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, colourBuffers[i]);
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
}

// Zeroing the names lets this run twice, as from Load and later the destructor, without deleting
// anything a second time.
void UvPixelMapSampler::ReleaseBuffers()
{
    for (size_t i = 0; i < 2; ++i)
    {
        if (vertexArrays[i]) glDeleteVertexArrays(1, &vertexArrays[i]);
        if (feedbacks[i]) glDeleteTransformFeedbacks(1, &feedbacks[i]);
        if (uvBuffers[i]) glDeleteBuffers(1, &uvBuffers[i]);
        if (colourBuffers[i]) glDeleteBuffers(1, &colourBuffers[i]);
        vertexArrays[i] = feedbacks[i] = uvBuffers[i] = colourBuffers[i] = 0;
    }
    standInTarget.reset();
}

void UvPixelMapSampler::ClearPoints()
{
    points.clear();
    uvs.clear();
    colours.clear();
}

// Runs one vertex per point, captures the results and reads them back into colours. The readback
// makes the CPU wait until the GPU has finished the draw.
void UvPixelMapSampler::Sample(const NodeTexture& texture)
{
    activeSet = 1 - activeSet;
    const GlProgramRef program = UseBuiltinShader(Shader_SampleAtPoints);
    if (!program || !HasBuffers()) return;
    const size_t active = static_cast<size_t>(activeSet);
    const size_t capture = static_cast<size_t>(1 - activeSet);
    const GLsizei n = static_cast<GLsizei>(uvs.size());

    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    // GL refuses to draw into an incomplete framebuffer even when rasterizing is off, so a 1 x 1
    // target stands in and is kept for later calls.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        if (!standInTarget) standInTarget = GlFbo::Create(1, 1, GlFbo::Format{});
        if (standInTarget) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, standInTarget->GetId());
    }
    GLint previousProgram = 0, previousArray = 0, previousUnit = 0, previousTexture = 0, previousBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    // A 2D texture binding belongs to its unit, so unit 0 becomes active before its binding is
    // asked for. Restoring goes the other way: first the texture, then the unit.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    const GLboolean discarding = glIsEnabled(GL_RASTERIZER_DISCARD);

    program->Bind();
    glBindVertexArray(vertexArrays[active]);
    // Capture comes before rasterizing, so the points can be discarded there and no pixel is
    // written.
    glEnable(GL_RASTERIZER_DISCARD);
    glBindTexture(GL_TEXTURE_2D, texture.GetId());
    program->Uniform("uTexture", 0);
    if (n > 0)
    {
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedbacks[capture]);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, n);
        glEndTransformFeedback();
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
        glBindBuffer(GL_ARRAY_BUFFER, colourBuffers[capture]);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(colours.size() * sizeof(glm::vec4)), colours.data());
    }

    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glActiveTexture(static_cast<GLenum>(previousUnit));
    if (!discarding) glDisable(GL_RASTERIZER_DISCARD);
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    glUseProgram(static_cast<GLuint>(previousProgram));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    dirty = false;
}
