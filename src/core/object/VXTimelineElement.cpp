// The shared part of everything placed on a timeline or in a node window.
#include "core/object/VXTimelineElement.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/StringHelpers.h"

VXTimelineElement::VXTimelineElement(uint32_t id, VXObjectType kind, const glm::vec3& position, const glm::vec3& size)
    : VMovableElement(id, kind, position, size),
      Notes(this, 50, "", RecordPropertyChange),
      Name(this, 71, "", RecordPropertyChange)
{
    AddProperty(&Notes);
    AddProperty(&Name);
}

void VXTimelineElement::WriteNameNotes(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    w.Member("Notes", Notes.Text());
}

void VXTimelineElement::ReadNameNotes(const JsonValue& value)
{
    // Stored texts longer than their fields are cut between characters.
    std::string text;
    if (ReadJsonString("Name", value, text)) Name.SetText(CutTextAtCharacter(text, 95));
    if (ReadJsonString("Notes", value, text)) Notes.SetText(CutTextAtCharacter(text, 519));
}
