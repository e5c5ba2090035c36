// The common base of what is placed on a timeline or in a node window (layers, sections,
// markers, nodes, comment boxes): a movable element with a name, notes and the run-time
// fields the editors write while they draw and drag it.
#pragma once

#include "core/object/VMovableElement.h"
#include "core/object/VXProperty.h"

#include <glm/vec2.hpp>
#include <string>

class VXTimelineElement : public VMovableElement
{
public:
    VXTimelineElement(uint32_t id, VXObjectType kind, const glm::vec3& position, const glm::vec3& size);
    const char* GetName() override { return Name.Text(); }
    // "Name" and "Notes" into the open object, and back; a missing member keeps the text.
    void WriteNameNotes(JsonWriter& writer);
    void ReadNameNotes(const JsonValue& value);

    // The position and size at the last committed move are the movable element's drag
    // anchors (BeginDrag refreshes them).
    // Written by node-window drawing; timeline editors park a drag offset here.
    glm::vec2 screenPosition{0.0f};
    float layoutMeasure = -1.0f;
    bool selected = false;  // in its timeline's selection
    bool matchesSearch = true;
    bool matchesCueSearch = true;

    VXSizedStringProperty<520> Notes;  // id 50
    VXSizedStringProperty<96> Name;    // id 71
};

