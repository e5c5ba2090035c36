// The tracker (ZovAdaru) points that calibration pairs its points with: the points a stage
// object that follows a tracker lists ("TrackFolObjPts"). A point's place on the stage is its
// stage object's world matrix applied to its own position ("Pos"), so the calibration sees a
// point move as the tracker moves its object.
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
// The stage object the point belongs to; null when none.
ViewportActor* TrackerPointHolder(VXObject* point);
std::string TrackerPointName(VXObject* point);
// The point's position in its stage object's space; false for anything but a tracker point.
bool TrackerPointLocalPosition(VXObject* point, glm::vec3& local);
// The point on the stage now; false when no stage object holds it.
bool TrackerPointStagePosition(VXObject* point, glm::vec3& world);
// The point's colour; grey without one.
glm::vec3 TrackerPointColour(VXObject* point);
