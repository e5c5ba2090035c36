// The engine's defaults and its blend-parameter storage, without drawing.
#include "mapping/warping/WarpPerspective.h"

#include <gtest/gtest.h>

namespace
{
TEST(WarpDefaults, ANewBilinearWarpHasTheDocumentedState)
{
    auto warp = warping::WarpBilinear::Make();
    EXPECT_EQ(warp->GetKind(), warping::WarpKind_Bilinear);
    EXPECT_EQ(warp->GetContentSize(), glm::vec2(640, 480));
    EXPECT_EQ(warp->GetWindowSize(), glm::vec2(640, 480));
    EXPECT_EQ(warp->GetNumControlPoints(), 4u);
    EXPECT_EQ(warp->GetBlendLuminance(), glm::vec3(0.5f));
    EXPECT_EQ(warp->GetBlendGamma(), glm::vec3(1.0f));
    EXPECT_EQ(warp->GetBlendExponent(), 2.0f);
    EXPECT_EQ(warp->GetBlendEdges(), glm::vec4(0.0f));
    EXPECT_TRUE(warp->IsDirty());
}
}  // namespace
