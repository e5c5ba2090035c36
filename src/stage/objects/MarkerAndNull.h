// The two small stage objects without content or lens: the marker, a fixed-size landmark drawn
// from its model file in its colour, and the null object, an empty transform that others are
// parented to (type 9), or in its fixture-placement form (type 7) the frame that a fixture
// placement import puts its fixtures under. A null object shows only its selection box, kept at
// one size on screen whatever the viewing distance.
#pragma once

#include "stage/ViewportActor.h"

#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>

class VMarkerObject : public ViewportActor
{
public:
    VMarkerObject(uint32_t id, const glm::vec3& position);

    // The common keys and an empty "Data" object; nothing of "Data" is read.
    void WriteJson(JsonWriter& writer) override;
    // A marker keeps its size: any scale is put back to (1, 1, 1) without a record, whether
    // it comes from the inspector, the gizmo, a peer's edit, an undo step or a file.
    void ConstrainSize() override;
    void OnOwnPropertyChanged(int propertyId) override;
    void ReadDataJson(const JsonValue& data) override;
    // Its pose alone: the sizes of the objects above it scale neither what is drawn nor what
    // is clicked, so the box picked is the one seen.
    glm::mat4 GetModelMatrix() override { return WorldMatrix; }
    // The model in the object's colour at its pose (its size is not applied); the box while
    // selected.
    void DrawInViewport(bool decorated) override;

    // "models/marker.obj" as the mesh; a missing or unreadable file leaves a small cube so that
    // the marker can still be seen and picked.
    void LoadModel();
};

class VNullObject : public ViewportActor
{
public:
    VNullObject(uint32_t id, const glm::vec3& position, bool asFixturePlacement = false);

    void WriteJson(JsonWriter& writer) override;
    glm::mat4 GetModelMatrix() override { return WorldMatrix * glm::scale(glm::mat4(1.0f), GetSize()); }
    // A twentieth of the distance to the viewport camera on every side.
    glm::vec3 GetSize() override { return glm::vec3(0.05f * ViewDistance); }
    void UpdateFrame() override;
    // Nothing but the bounding box, and that only while selected.
    void DrawInViewport(bool decorated) override;

    // A unit cube as the mesh, for the bounds, picking and the box.
    void BuildCubeMesh();

    // Made from a file's entry of type 7 (a fixture placement) or 9.
    static ViewportActor* CreateFromJson(uint32_t requestedId, const JsonValue& json, bool asFixturePlacement);

    // The distance from the object to the viewport camera's eye, taken each frame; 1 until then.
    float ViewDistance = 1.0f;
};

// The makers of markers (13), null objects (9) and fixture placements (7) from their JSON.
void RegisterMarkerAndNullKinds();
void UnregisterMarkerAndNullKinds();
