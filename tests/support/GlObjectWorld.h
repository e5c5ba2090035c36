// An offscreen GL context made current, and an object world emptied down to a fresh global
// object with ids counted from the start: the opening of a test whose objects draw or upload.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "platform_app/EglHeadlessContext.h"

#include <gtest/gtest.h>

namespace vxtest
{
// Call through ASSERT_NO_FATAL_FAILURE: without its context the test cannot go on.
inline void OpenGlObjectWorld(vxapp::EglHeadlessContext& gl)
{
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    ReleaseAllObjects();
    ResetObjectIdCounter();
    CreateGlobalObject();
}
} // namespace vxtest
