// What content areas and their owners read of the stage object whose content they cut or
// that receives their pictures.
#pragma once

#include "core/util/NodeTexture.h"

#include <glm/vec2.hpp>

#include <string>

class ViewportActor;
class VXObject;

// The object's content resolution; (0, 0) for none.
glm::ivec2 ContentObjectResolution(ViewportActor* object);
// The texture that holds the object's content now; null when there is none.
NodeTextureRef ContentObjectTexture(ViewportActor* object);
std::string ContentObjectDragLabel(ViewportActor* object);
VXObject* ContentObjectAsObject(ViewportActor* object);
