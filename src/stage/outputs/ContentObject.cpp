// The stage object's content as the areas see it.
#include "stage/outputs/ContentObject.h"

#include "stage/ViewportActor.h"

glm::ivec2 ContentObjectResolution(ViewportActor* object) { return object ? object->GetResolution() : glm::ivec2(0); }

NodeTextureRef ContentObjectTexture(ViewportActor* object) { return object ? object->GetContentTexture() : nullptr; }

std::string ContentObjectDragLabel(ViewportActor* object) { return object ? object->GetDragLabel() : std::string(); }

VXObject* ContentObjectAsObject(ViewportActor* object) { return object; }
