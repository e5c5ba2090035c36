// The tracker (ZovAdaru) points that calibration pairs its points with. A tracker point is an
// object of the transform-coordinator kind that a stage object following a tracker lists as one
// of its points ("TrackFolObjPts"); it has a name (property 71), a position in its stage
// object's space ("Pos", property 43) and a colour ("EditColor", property 70). Its place on the
// stage is its stage object's world matrix applied to that position, so the calibration sees a
// point move as the tracker moves its object. The points are read through their properties, so
// any tracker point class with those properties serves.
#pragma once

#include <glm/vec3.hpp>

#include <string>
#include <vector>

class VXObject;
class ViewportActor;

bool IsTrackerPoint(const VXObject* object);
// The tracker points a stage object lists, in list order.
std::vector<VXObject*> TrackerPointsOf(const ViewportActor& object);
// Stage objects that follow a tracker and list at least one tracker point, in stage order.
std::vector<ViewportActor*> StageObjectsWithTrackerPoints();
// The stage object whose list holds the point; null when none does.
ViewportActor* TrackerPointHolder(const VXObject* point);
std::string TrackerPointName(VXObject* point);
// The point's position in its stage object's space; false without one.
bool TrackerPointLocalPosition(VXObject* point, glm::vec3& local);
// The point on the stage now; false when no stage object holds it or it has no position.
bool TrackerPointStagePosition(VXObject* point, glm::vec3& world);
// The point's colour; grey without one.
glm::vec3 TrackerPointColour(VXObject* point);
