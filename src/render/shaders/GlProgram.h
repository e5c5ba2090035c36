// A linked GL program with the vertex-input names every drawing piece uses ("ciPosition",
// "ciTexCoord0", "ciNormal", "ciColor" at fixed locations) and uniform setters by name. Needs
// the current GL context it was built in.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Vertex attribute locations bound before linking, so one vertex layout serves every program.
enum GlAttribLocation : unsigned
{
    GlAttrib_Position = 0,   // "ciPosition"
    GlAttrib_TexCoord0 = 1,  // "ciTexCoord0"
    GlAttrib_Normal = 2,     // "ciNormal"
    GlAttrib_Color = 3,      // "ciColor"
};

struct GlProgramSources
{
    std::string vertex;
    std::string fragment;
    std::string geometry;  // empty: none
    // Transform-feedback outputs captured from a vertex-only program (fragment empty).
    std::vector<std::string> feedbackVaryings;
    bool feedbackInterleaved = false;
    // Vertex inputs of other names bound to fixed locations before linking.
    std::vector<std::pair<std::string, unsigned>> attribLocations;
};

class GlProgram
{
public:
    // Compiles and links; null with the compiler's or linker's text in *error on failure.
    static std::shared_ptr<GlProgram> Build(const GlProgramSources& sources, std::string* error = nullptr);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    unsigned GetId() const { return m_program; }
    // glUseProgram.
    void Bind() const;
    // -1 when the program has no active uniform of that name (setting it then does nothing).
    int UniformLocation(const char* name) const;
    bool HasUniform(const char* name) const { return UniformLocation(name) >= 0; }

    // Setters act on the program itself (glProgramUniform*): no need to bind first.
    void Uniform(const char* name, int value) const;
    void Uniform(const char* name, bool value) const { Uniform(name, value ? 1 : 0); }
    void Uniform(const char* name, float value) const;
    void Uniform(const char* name, glm::vec2 value) const;
    void Uniform(const char* name, glm::vec3 value) const;
    void Uniform(const char* name, glm::vec4 value) const;
    void Uniform(const char* name, glm::ivec2 value) const;
    void Uniform(const char* name, const glm::mat3& value) const;
    void Uniform(const char* name, const glm::mat4& value) const;
    void Uniform(const char* name, std::span<const int> values) const;
    void Uniform(const char* name, std::span<const glm::vec2> values) const;
    void Uniform(const char* name, std::span<const glm::vec4> values) const;

private:
    explicit GlProgram(unsigned program) : m_program(program) {}
    unsigned m_program = 0;
    mutable std::unordered_map<std::string, int> m_locations;
};

using GlProgramRef = std::shared_ptr<GlProgram>;
