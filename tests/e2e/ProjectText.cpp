#include "e2e/ProjectText.h"

namespace vxtest
{
std::string Pin(int parent, const char* id, int type, const char* name, bool output, const std::string& data)
{
    return std::string(R"({"VXType": 26, "Parent": )") + std::to_string(parent) + R"(, "ID": ")" + id +
           R"(", "Type": )" + std::to_string(type) + R"(, "Description": ")" + name + R"(", "IsOutput": )" +
           (output ? "true" : "false") + R"(, "Watch": false, "Flags": 0, "Data": )" + data + "}";
}

std::string Node(int id, int type, const char* name, float x, const std::string& lives, const std::string& inputs,
                 const std::string& outputs, int window)
{
    return std::string(R"({"VXId": )") + std::to_string(id) + R"(, "VXType": 2, "ElementType": 0, "Window": )" +
           std::to_string(window) + R"(, "Type": )" + std::to_string(type) + R"(, "_name": ")" + name +
           R"(", "Pos": [)" + std::to_string(x) +
           R"(, 24.0], "Name": "", "Notes": "", "Notes.show": false, "Passthrough": false, "Preview": true)" + lives +
           R"(, "Inputs": [)" + inputs + R"(], "Outputs": [)" + outputs + R"(], "Data": {}})";
}

std::string Wire(int id, const char* from, const char* to, int window)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 2, "ElementType": 1, "Type": 1, "Window": )" +
           std::to_string(window) + R"(, "Node0": ")" + from + R"(", "Node1": ")" + to + R"("})";
}
}
