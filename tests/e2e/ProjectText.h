// Pieces of hand-written project files for the runs of the built program: the JSON text of a
// node pin, a node and a wire of a layer's node program (window 5022 unless told).
#pragma once

#include <string>

namespace vxtest
{
// Files of version "4.0.0-dev" keep the pin types from 37 on one lower than the program: the
// Mapping pin (89) is stored as 88.
constexpr int kStoredMappingPinType = 88;

std::string Pin(int parent, const char* id, int type, const char* name, bool output, const std::string& data = "{}");
// lives: the extra members of the node's life pins (", \"InLife\": ..."), or empty.
std::string Node(int id, int type, const char* name, float x, const std::string& lives, const std::string& inputs,
                 const std::string& outputs, int window = 5022);
// A plain wire from one pin to another, named by their ids.
std::string Wire(int id, const char* from, const char* to, int window = 5022);
}
