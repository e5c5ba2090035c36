// Small pure functions of 2D geometry (line crossings, clipping a line to a rectangle, distance
// to a segment) for the transform gizmo and the polygon mask, and the conversions of positions
// and rotations between stage coordinates and those of Notch and Unreal Engine.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>

// Intersects the infinite lines through p1, p2 and through p3, p4. out is (0, 0) first and
// stays so when the lines are parallel (false).
bool IntersectLines(glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, glm::vec2 p4, glm::vec2& out);

// Where the infinite line through p1 and p2 crosses the rectangle's edges, tested in the order
// y = min.y, y = max.y, x = min.x, x = max.x, each crossing kept only inside the half-open range
// of its edge. out holds the first point in [0], [1] and the second in [2], [3], (-1, -1, -1, -1)
// where nothing was found; true as soon as the second point is stored.
bool ClipLineToRect(glm::vec2 p1, glm::vec2 p2, glm::vec2 minimum, glm::vec2 maximum, std::array<float, 4>& out);

// Distance of p from the segment a-b; a segment whose ends coincide gives |p - a|.
float DistanceToSegment(glm::vec2 a, glm::vec2 b, glm::vec2 p);

// Converts a position and an Euler rotation (degrees; radians for mode 3) by a ULinkEngine_
// mode: 0 Vorexa to Notch, 1 Vorexa to UE, 2 Vorexa to UE LiveLink, 3 Notch to Vorexa, 4 Vorexa
// to UE V2. The rotation out is in degrees. An unknown mode gives false with both outputs as
// they were.
bool ConvertCoordinates(glm::vec3 position, glm::vec3 rotation, glm::vec3& outPosition, glm::vec3& outRotation,
                        int mode);

// Unreal Engine's transform of a stage position and rotation: centimetres with y and z swapped,
// and the rotation mirrored into Unreal's axes and turned a quarter about Z. Always true.
bool MakeUnrealTransform(glm::vec3 position, glm::quat rotation, glm::mat4& out);
