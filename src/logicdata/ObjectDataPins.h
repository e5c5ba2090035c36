// What the nodes that read and write the project's objects share: writers of their typed
// outputs (an output of another class is left alone), the readers of their value inputs, the
// seconds-to-timecode rule of their time outputs, and the object kinds they test.
#pragma once

#include "core/util/NodeTexture.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>

class VLayerNode;
class VNodeInput;
class VNodeOutput;
class VXObject;
class ViewportActor;
struct timecodeHMSF;
struct transform3d;

namespace objectdata
{
void WriteString(VNodeOutput* output, const std::string& text);
void WriteFloat(VNodeOutput* output, float value);
void WriteInteger(VNodeOutput* output, int32_t value);
void WriteBoolean(VNodeOutput* output, bool value);
void WriteVec3(VNodeOutput* output, const glm::vec3& value);
void WriteResolution(VNodeOutput* output, const glm::ivec2& value);
void WriteTexture(VNodeOutput* output, NodeTextureRef texture);
// Seconds as a timecode at the project rate rounded to whole frames per second (30 for
// 30000/1001). signedTime keeps the sign; otherwise the magnitude is written unsigned.
void WriteTime(VNodeOutput* output, double seconds, bool signedTime);
// Every output back to its zero value (texts empty, times 0:0:0:0, vectors and sizes 0).
void ResetOutput(VNodeOutput* output);

// The whole-number project rate the time outputs count frames at.
int32_t WholeFramesPerSecond();

// A value input: the first connected output's value, else the input's own value. A Float
// input reads a Float output, a Timecode output as seconds and anything else as 0.
float ReadFloat(const VNodeInput* input);
bool ReadBoolean(const VNodeInput* input);
int32_t ReadInteger(const VNodeInput* input);
std::string ReadString(const VNodeInput* input);
glm::vec3 ReadVec3(const VNodeInput* input);
glm::ivec2 ReadResolution(const VNodeInput* input);
bool ReadTransform(const VNodeInput* input, transform3d& out);
// Fade and cross-fade times: a Timecode input gives its seconds, a Float input the Float rule,
// any other pin 0.
float ReadFloatOrTime(const VNodeInput* input);

// The object on an object input (its first connection, else its own reference).
VXObject* InputObject(const VNodeInput* input);
// The stage-object type of an object, -1 when it is no stage object.
int32_t StageTypeOf(VXObject* object);
// The asset-kind bits of an object, 0 when it is no asset.
int32_t AssetKindOf(VXObject* object);
} // namespace objectdata

struct ObjectDataLayout;
class VNodeInputOutput;

namespace objectdata
{
// Takes a pin off its node: its wires go through the node's window first, then it is freed.
void RemovePin(VNodeInputOutput* pin);
// Gives a layout's object input what it accepts (VX Object kind filter, the stage-object type,
// the asset kinds, the device type).
void ConfigureObjectInput(VNodeInput* input, const ObjectDataLayout& layout);
// Whether the type is the object input type of one of the layouts (-1: a kind without one).
bool IsGetDataSourceType(int32_t type);
bool IsSetDataSourceType(int32_t type);
} // namespace objectdata
