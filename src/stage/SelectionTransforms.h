// Moving, turning and scaling the selected stage objects in world space: the pivot the gizmo
// sits at, and the operations the gizmo and the offset panel call while a drag or an edit runs.
// They write the properties in place and notify peers; the caller opens and closes the undo
// step around the whole drag.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <vector>

class ViewportActor;

// The mean world position of the top-level, visible, unlocked selected objects (canvases left
// out), oriented like the object when only one takes part. Answers how many took part.
int ComputeSelectionPivot(glm::mat4& out);

void TranslateSelection(const glm::vec3& delta);
void SetSelectionWorldPosition(const glm::vec3& point);
// In the global system objects also orbit the pivot; in the local system they turn in place.
void RotateSelection(const glm::quat& rotation, const glm::vec3& pivot);
void SetSelectionWorldRotation(const glm::quat& rotation);
// The absolute size of every editable object.
void SetSelectionSize(const glm::vec3& size);
// SetSelectionWorldPosition, SetSelectionWorldRotation and SetSelectionSize leave a Locked
// child of a selected parent where it stood in the world, as TranslateSelection's opposite
// step does.
// Scales from the sizes and positions at the start of the edit, so repeated calls during one
// drag do not compound.
void ScaleSelection(const glm::vec3& factors, const glm::vec3& pivot);

// Selected and unlocked, with no selected and unlocked ancestor carrying it.
bool IsTopLevelEditable(const ViewportActor* object);
// The Locked objects below a selected ancestor that the edits hold in place (the factor -1 of
// IsSelectedForEditing), selected or not: their poses change with the edit and are committed
// with it.
std::vector<ViewportActor*> ObjectsHeldInPlace();
// The start of an edit: the committed position and size of every selected object become the
// values they have now (the base the scale works from).
void MarkSelectionEditStart();
