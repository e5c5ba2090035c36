// The standard headers that nearly every translation unit includes, compiled once and shared by
// every library (target_precompile_headers ... REUSE_FROM). Nothing here may depend on a
// target's own macros or include path: one target's build of it serves all.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
