// The stage object's content as the areas see it.
#include "outputs/ContentObject.h"

#include "core/object/UpwardClasses.h"

glm::ivec2 ContentObjectResolution(ViewportActor* object)
{
    (void)object;
    return glm::ivec2(0);
}

NodeTextureRef ContentObjectTexture(ViewportActor* object)
{
    (void)object;
    return nullptr;
}

std::string ContentObjectDragLabel(ViewportActor* object)
{
    (void)object;
    return {};
}

VXObject* ContentObjectAsObject(ViewportActor* object)
{
    return object && UpwardCast<ViewportActor>::toObject ? UpwardCast<ViewportActor>::toObject(object) : nullptr;
}
