#include "render/shaders/GlProgram.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace
{
std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

GLuint Compile(GLenum stage, const std::string& text, std::string* error)
{
    GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        if (error)
        {
            const char* name = stage == GL_VERTEX_SHADER ? "vertex" : stage == GL_FRAGMENT_SHADER ? "fragment" : "geometry";
            *error = std::string(name) + " stage: " + ShaderLog(shader);
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
}  // namespace

std::shared_ptr<GlProgram> GlProgram::Build(const GlProgramSources& sources, std::string* error)
{
    if (sources.vertex.empty())
    {
        if (error) *error = "no vertex stage";
        return nullptr;
    }
    std::vector<GLuint> shaders;
    auto dropShaders = [&shaders] {
        for (GLuint s : shaders) glDeleteShader(s);
    };
    struct Stage
    {
        GLenum type;
        const std::string* text;
    };
    const Stage stages[] = {{GL_VERTEX_SHADER, &sources.vertex},
                            {GL_GEOMETRY_SHADER, &sources.geometry},
                            {GL_FRAGMENT_SHADER, &sources.fragment}};
    for (const Stage& stage : stages)
    {
        if (stage.text->empty()) continue;
        GLuint shader = Compile(stage.type, *stage.text, error);
        if (!shader)
        {
            dropShaders();
            return nullptr;
        }
        shaders.push_back(shader);
    }
    GLuint program = glCreateProgram();
    for (GLuint s : shaders) glAttachShader(program, s);
    glBindAttribLocation(program, GlAttrib_Position, "ciPosition");
    glBindAttribLocation(program, GlAttrib_TexCoord0, "ciTexCoord0");
    glBindAttribLocation(program, GlAttrib_Normal, "ciNormal");
    glBindAttribLocation(program, GlAttrib_Color, "ciColor");
    for (const auto& [name, location] : sources.attribLocations) glBindAttribLocation(program, location, name.c_str());
    if (!sources.feedbackVaryings.empty())
    {
        std::vector<const char*> names;
        for (const std::string& n : sources.feedbackVaryings) names.push_back(n.c_str());
        glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(),
                                    sources.feedbackInterleaved ? GL_INTERLEAVED_ATTRIBS : GL_SEPARATE_ATTRIBS);
    }
    else if (!sources.fragment.empty())
    {
        glBindFragDataLocation(program, 0, "oColor");
    }
    glLinkProgram(program);
    for (GLuint s : shaders) glDetachShader(program, s);
    dropShaders();
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        if (error) *error = "link: " + ProgramLog(program);
        glDeleteProgram(program);
        return nullptr;
    }
    return std::shared_ptr<GlProgram>(new GlProgram(program));
}

GlProgram::~GlProgram()
{
    if (m_program) glDeleteProgram(m_program);
}

void GlProgram::Bind() const { glUseProgram(m_program); }

int GlProgram::UniformLocation(const char* name) const
{
    auto it = m_locations.find(name);
    if (it != m_locations.end()) return it->second;
    const int location = glGetUniformLocation(m_program, name);
    m_locations.emplace(name, location);
    return location;
}

void GlProgram::Uniform(const char* name, int value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniform1i(m_program, l, value);
}
void GlProgram::Uniform(const char* name, float value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniform1f(m_program, l, value);
}
void GlProgram::Uniform(const char* name, glm::vec2 value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniform2f(m_program, l, value.x, value.y);
}
void GlProgram::Uniform(const char* name, glm::vec3 value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniform3f(m_program, l, value.x, value.y, value.z);
}
void GlProgram::Uniform(const char* name, glm::vec4 value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniform4f(m_program, l, value.x, value.y, value.z, value.w);
}
void GlProgram::Uniform(const char* name, glm::ivec2 value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniform2i(m_program, l, value.x, value.y);
}
void GlProgram::Uniform(const char* name, const glm::mat3& value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniformMatrix3fv(m_program, l, 1, GL_FALSE, glm::value_ptr(value));
}
void GlProgram::Uniform(const char* name, const glm::mat4& value) const
{
    if (int l = UniformLocation(name); l >= 0) glProgramUniformMatrix4fv(m_program, l, 1, GL_FALSE, glm::value_ptr(value));
}
void GlProgram::Uniform(const char* name, std::span<const int> values) const
{
    if (int l = UniformLocation(name); l >= 0 && !values.empty())
        glProgramUniform1iv(m_program, l, static_cast<GLsizei>(values.size()), values.data());
}
void GlProgram::Uniform(const char* name, std::span<const glm::vec2> values) const
{
    if (int l = UniformLocation(name); l >= 0 && !values.empty())
        glProgramUniform2fv(m_program, l, static_cast<GLsizei>(values.size()), glm::value_ptr(values[0]));
}
void GlProgram::Uniform(const char* name, std::span<const glm::vec4> values) const
{
    if (int l = UniformLocation(name); l >= 0 && !values.empty())
        glProgramUniform4fv(m_program, l, static_cast<GLsizei>(values.size()), glm::value_ptr(values[0]));
}
