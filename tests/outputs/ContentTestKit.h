// A small content object for the tests of the areas and the override: a stage object of its
// own kind with a set resolution and a content texture the test draws, holding a content
// source and a content target of its own.
#pragma once

#include "core/util/NodeTexture.h"
#include "stage/outputs/ContentSource.h"
#include "stage/ViewportActor.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>

namespace vxtest
{
class TestContentObject : public ViewportActor
{
public:
    TestContentObject(uint32_t id, glm::ivec2 resolution)
        : ViewportActor(id, glm::vec3(0.0f), glm::vec3(1.0f)), resolution(resolution)
    {
        CapabilityFlags = CapabilityFlags_ReceivesContent | CapabilityFlags_OffersContent |
                          CapabilityFlags_HasContentOverride;
        CreateContentHolders();
    }
    glm::ivec2 GetResolution() override { return resolution; }
    std::shared_ptr<NodeTexture> GetContentTexture() override { return content; }

    glm::ivec2 resolution;
    NodeTextureRef content;
};
}  // namespace vxtest
