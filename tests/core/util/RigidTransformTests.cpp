#include "core/util/RigidTransform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
void ExpectMatrixNear(const glm::mat4& a, const glm::mat4& b, float tolerance)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "column " << c << " row " << r;
}

const std::vector<glm::vec3> kPoints{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}};
}

TEST(EstimateRigidTransform, TooFewOrUnpairedPointsLeaveTheTransformAlone)
{
    glm::mat4 m(5.0f);
    EXPECT_FALSE(EstimateRigidTransform({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, m));
    EXPECT_FALSE(EstimateRigidTransform(kPoints, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, m));
    EXPECT_FALSE(EstimateRigidTransform({}, {}, m));
    ExpectMatrixNear(m, glm::mat4(5.0f), 0.0f);
}

TEST(EstimateRigidTransform, IdenticalPointsGiveIdentity)
{
    glm::mat4 m(0.0f);
    const std::vector<glm::vec3> three{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(EstimateRigidTransform(three, three, m));
    ExpectMatrixNear(m, glm::mat4(1.0f), 1e-5f);
}

TEST(EstimateRigidTransform, RecoversRotationAndTranslationWithoutScale)
{
    glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(2.0f, -1.0f, 0.5f));
    expected = glm::rotate(expected, glm::radians(30.0f), glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
    std::vector<glm::vec3> moved;
    for (const glm::vec3& p : kPoints) moved.push_back(glm::vec3(expected * glm::vec4(p, 1.0f)));
    glm::mat4 m(0.0f);
    ASSERT_TRUE(EstimateRigidTransform(kPoints, moved, m));
    ExpectMatrixNear(m, expected, 1e-4f);

    // A scaled copy still gives a pure rotation: the fit never scales.
    std::vector<glm::vec3> scaled;
    for (const glm::vec3& p : kPoints) scaled.push_back(p * 2.0f);
    ASSERT_TRUE(EstimateRigidTransform(kPoints, scaled, m));
    const glm::mat3 r(m);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(glm::length(r[c]), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::determinant(r), 1.0f, 1e-4f);
}
