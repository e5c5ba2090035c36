/*
 * Looks up a texture's colour at a list of points by drawing them as GL points and capturing the
 * vertex results instead of pixels. Build makes two matching sets of buffers, each with a vertex
 * array for reading it and a feedback object for writing it. Sample turns mSet, draws from that
 * set, captures into the other and copies the colours back to the caller, while WriteCoordinates
 * fills the set the next Sample will read. Build has to come first, in the context that later
 * calls run in.
 */
#include "render/shaders/GlPointSampler.h"

#include "core/util/GlFbo.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include "render/shaders/GlDraw.h"

#include <algorithm>
#include <cstring>

void GlPointSampler::Build(std::span<const glm::vec2> coordinates, std::span<const glm::vec4> colours)
{
    Release();
    // The delete calls are looked up while a context is current: a GL entry point called for the
    // first time without one cannot be.
    glDeleteVertexArrays(0, nullptr);
    glDeleteTransformFeedbacks(0, nullptr);
    glDeleteBuffers(0, nullptr);
    mContext = CurrentGlContext();
    mCount = coordinates.size();
    // Sample turns the index before it draws: from 1 the first pass reads set 0 and captures into
    // set 1, and the second reads set 1 and captures into set 0.
    mSet = 1;
    GLint previousBuffer = 0, previousArray = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    for (std::size_t i = 0; i < 2; ++i)
    {
        glGenBuffers(1, &mCoordinateBuffers[i]);
        glBindBuffer(GL_ARRAY_BUFFER, mCoordinateBuffers[i]);
        // With no points the buffers have size zero but their names still exist, so Built() is
        // true and Sample succeeds without drawing.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(coordinates.size_bytes()),
                     coordinates.empty() ? nullptr : coordinates.data(), GL_DYNAMIC_COPY);
        glGenBuffers(1, &mColourBuffers[i]);
        glBindBuffer(GL_ARRAY_BUFFER, mColourBuffers[i]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colours.size_bytes()),
                     colours.empty() ? nullptr : colours.data(), GL_DYNAMIC_COPY);

        glGenVertexArrays(1, &mVertexArrays[i]);
        glBindVertexArray(mVertexArrays[i]);
        // A vertex array records the buffer bound at the moment of glVertexAttribPointer, so each
        // attribute needs its own buffer bound just before it.
        glBindBuffer(GL_ARRAY_BUFFER, mCoordinateBuffers[i]);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, mColourBuffers[i]);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(1);

        glGenTransformFeedbacks(1, &mFeedbacks[i]);
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, mFeedbacks[i]);
        // These indexed bindings are stored in the feedback object bound above; index 0 takes the
        // coordinates and index 1 the colours.
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, mCoordinateBuffers[i]);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, mColourBuffers[i]);
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
}

void GlPointSampler::Release()
{
    if (mContext && mContext == CurrentGlContext())
        for (std::size_t i = 0; i < 2; ++i)
        {
            if (mVertexArrays[i]) glDeleteVertexArrays(1, &mVertexArrays[i]);
            if (mFeedbacks[i]) glDeleteTransformFeedbacks(1, &mFeedbacks[i]);
            if (mCoordinateBuffers[i]) glDeleteBuffers(1, &mCoordinateBuffers[i]);
            if (mColourBuffers[i]) glDeleteBuffers(1, &mColourBuffers[i]);
        }
    // Zeroed names make Built() false, and with the context cleared below a repeated Release
    // deletes nothing.
    mVertexArrays = mFeedbacks = mCoordinateBuffers = mColourBuffers = {};
    mStandInTarget.reset();
    mContext = nullptr;
    mCount = 0;
}

void GlPointSampler::WriteCoordinates(std::span<const glm::vec2> coordinates)
{
    // This is the set the last pass did not read: with mSet at 1 it is set 0, which the next
    // Sample turns to.
    const unsigned buffer = mCoordinateBuffers[static_cast<std::size_t>(1 - mSet)];
    // A list longer than the built point count is ignored whole, not cut short.
    if (buffer == 0 || coordinates.empty() || coordinates.size() > mCount) return;
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(coordinates.size_bytes());
    // Invalidating discards the buffer's entire old contents, so points beyond a shorter list do
    // not keep their earlier coordinates.
    if (void* target = glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
    {
        std::memcpy(target, coordinates.data(), static_cast<std::size_t>(bytes));
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
}

bool GlPointSampler::Sample(unsigned texture, std::span<glm::vec4> colours)
{
    if (!Built()) return false;
    mSet = 1 - mSet;
    const GlProgramRef program = UseBuiltinShader(Shader_SampleAtPoints);
    if (!program) return false;
    if (mCount == 0) return true;
    const std::size_t read = static_cast<std::size_t>(mSet);
    // Reading and capturing must use different sets, since GL leaves results undefined when a
    // buffer being captured into is also a vertex source.
    const std::size_t capture = static_cast<std::size_t>(1 - mSet);

    GLint previousFramebuffer = 0, previousProgram = 0, previousArray = 0, previousUnit = 0, previousTexture = 0,
          previousBuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        if (!mStandInTarget) mStandInTarget = GlFbo::Create(1, 1, GlFbo::Format{});
        if (mStandInTarget) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mStandInTarget->GetId());
    }
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glActiveTexture(GL_TEXTURE0);
    // The 2D binding belongs to the active unit, so it is queried only after unit 0 is selected.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    const GLboolean discarding = glIsEnabled(GL_RASTERIZER_DISCARD);

    program->Bind();
    program->Uniform("uTexture", 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(mVertexArrays[read]);
    glEnable(GL_RASTERIZER_DISCARD);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, mFeedbacks[capture]);
    // The primitive mode must agree with the draw call; each point yields one record in draw
    // order, so colour i belongs to coordinate i.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(mCount));
    glEndTransformFeedback();
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    if (!discarding) glDisable(GL_RASTERIZER_DISCARD);
    glBindBuffer(GL_ARRAY_BUFFER, mColourBuffers[capture]);
    // The smaller count keeps the copy inside both the buffer and the caller's span: 100 points
    // with room for 60 colours copies 60 * 16 = 960 bytes.
    const std::size_t n = std::min(colours.size(), mCount);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(glm::vec4)), colours.data());

    // The texture goes back while unit 0 is still active; selecting the caller's unit first would
    // rebind it on the wrong one.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glActiveTexture(static_cast<GLenum>(previousUnit));
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    glUseProgram(static_cast<GLuint>(previousProgram));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    return true;
}
