#include "support/CommandOutput.h"

#include <sstream>

#include <cstdio>

namespace vxtest
{
namespace
{
std::string Output(const std::string& command)
{
    std::string result;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
        ::pclose(pipe);
    }
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
}
}  // namespace

std::string CommandOutput(const std::string& command)
{
    return Output(command + " 2>&1");
}

std::string Jq(const std::string& filter, const std::filesystem::path& file)
{
    return Output("jq -c '" + filter + "' '" + file.string() + "' 2>/dev/null");
}

std::vector<float> JqNumbers(const std::string& filter, const std::filesystem::path& file)
{
    std::string text = Jq(filter, file);
    for (char& c : text)
        if (c == '[' || c == ']' || c == ',') c = ' ';
    std::istringstream in(text);
    std::vector<float> out;
    float v = 0.0f;
    while (in >> v) out.push_back(v);
    return out;
}
}  // namespace vxtest
