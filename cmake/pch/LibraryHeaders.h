// The headers that nearly every translation unit includes, compiled once and shared by every
// library (target_precompile_headers ... REUSE_FROM). Nothing here may depend on a target's own
// macros or include path: one target's build of it serves all.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// RapidJSON's document and GLM's vectors, matrices and quaternions reach more than half of all
// units through the project's own headers, and each is otherwise parsed again by every batch.
// RAPIDJSON_HAS_STDSTRING is set for every target (see the top-level CMakeLists.txt).
#include <rapidjson/document.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
