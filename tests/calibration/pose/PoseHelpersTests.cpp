#include "calibration/pose/PoseHelpers.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <cmath>

namespace
{
void ExpectColumn(const glm::mat4& m, int column, glm::vec4 expected)
{
    for (int row = 0; row < 4; ++row)
        EXPECT_NEAR(m[column][row], expected[row], 1e-6f) << "column " << column << " row " << row;
}
} // namespace

TEST(PoseToMatrix, ZeroRotationVectorGivesIdentityWithTranslation)
{
    glm::mat4 m = PoseToMatrix(cv::Mat::zeros(3, 1, CV_64F), (cv::Mat_<double>(3, 1) << 1, 2, 3));
    ExpectColumn(m, 0, {1, 0, 0, 0});
    ExpectColumn(m, 1, {0, 1, 0, 0});
    ExpectColumn(m, 2, {0, 0, 1, 0});
    ExpectColumn(m, 3, {1, 2, 3, 1});
}

TEST(PoseToMatrix, IdentityMatrixMatchesZeroVector)
{
    cv::Mat t = (cv::Mat_<double>(1, 3) << 1, 2, 3);
    EXPECT_EQ(PoseToMatrix(cv::Mat::eye(3, 3, CV_64F), t), PoseToMatrix(cv::Mat::zeros(3, 1, CV_64F), t));
}

TEST(PoseToMatrix, HalfTurnAboutZ)
{
    glm::mat4 m = PoseToMatrix((cv::Mat_<double>(3, 1) << 0, 0, CV_PI), cv::Mat::zeros(3, 1, CV_64F));
    ExpectColumn(m, 0, {-1, 0, 0, 0});
    ExpectColumn(m, 1, {0, -1, 0, 0});
    ExpectColumn(m, 2, {0, 0, 1, 0});
}

// A general rotation is laid out column by column: element (row, column) of R goes to
// m[column][row], and the matrix maps object points the way OpenCV's pose does.
TEST(PoseToMatrix, MapsPointsLikeTheOpenCvPose)
{
    cv::Mat rvec = (cv::Mat_<double>(3, 1) << 0.3, -0.7, 0.2);
    cv::Mat tvec = (cv::Mat_<double>(3, 1) << 0.5, -1.5, 4.0);
    cv::Mat R;
    cv::Rodrigues(rvec, R);
    glm::mat4 fromVector = PoseToMatrix(rvec, tvec);
    glm::mat4 fromMatrix = PoseToMatrix(R, tvec);
    cv::Mat X = (cv::Mat_<double>(3, 1) << 1.0, 2.0, -3.0);
    cv::Mat Y = R * X + tvec;
    glm::vec4 y = fromVector * glm::vec4(1.0f, 2.0f, -3.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(y[i], Y.at<double>(i), 1e-5);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(fromVector[j][i], fromMatrix[j][i], 1e-6f);
    }
}

// Single precision is widened; what cannot be a pose gives the identity and never reads past
// the given elements.
TEST(PoseToMatrix, ElementTypesAndShapes)
{
    struct Case
    {
        const char* name;
        cv::Mat rotation;
        cv::Mat translation;
        bool accepted;
    };
    const Case cases[] = {
        {"float vector", cv::Mat::zeros(3, 1, CV_32F), (cv::Mat_<float>(3, 1) << 1, 2, 3), true},
        {"row vector", cv::Mat::zeros(1, 3, CV_64F), (cv::Mat_<double>(3, 1) << 1, 2, 3), true},
        {"integer rotation", cv::Mat::zeros(3, 1, CV_32S), (cv::Mat_<double>(3, 1) << 1, 2, 3), false},
        {"short translation", cv::Mat::zeros(3, 1, CV_64F), (cv::Mat_<double>(2, 1) << 1, 2), false},
        {"empty rotation", cv::Mat(), (cv::Mat_<double>(3, 1) << 1, 2, 3), false},
        {"4x1 rotation", cv::Mat::zeros(4, 1, CV_64F), (cv::Mat_<double>(3, 1) << 1, 2, 3), false},
        {"2x2 rotation", cv::Mat::eye(2, 2, CV_64F), (cv::Mat_<double>(3, 1) << 1, 2, 3), false},
    };
    for (const Case& c : cases)
    {
        glm::mat4 m;
        EXPECT_EQ(TryPoseToMatrix(c.rotation, c.translation, m), c.accepted) << c.name;
        if (c.accepted)
            ExpectColumn(m, 3, {1, 2, 3, 1});
        else
            EXPECT_EQ(m, glm::mat4(1.0f)) << c.name;
    }
}

TEST(PoseRecord, AssignSharesTheMatrixAndTakesSizeAndScalar)
{
    PoseRecord record;
    cv::Mat K = (cv::Mat_<double>(3, 3) << 1000, 0, 960, 0, 1000, 540, 0, 0, 1);
    record.Assign(K, cv::Size(1920, 1080), 0.0);
    EXPECT_EQ(record.cameraMatrix.data, K.data);
    EXPECT_EQ(record.imageSize[0], 1920);
    EXPECT_EQ(record.imageSize[1], 1080);
    EXPECT_EQ(record.scalar, 0.0);
}

// A camera OpenCV posed stands where its centre is and looks the same way on the stage: a
// point on OpenCV's optical axis (+z) lies on the stage camera's -z, and OpenCV's rows going
// down (-y up) are the stage camera's +y.
TEST(StagePoseOfCamera, LooksAtWhatOpenCvSees)
{
    const struct
    {
        cv::Vec3d rvec, tvec;
    } cases[] = {
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {{0.0, 3.14159265358979, 0.0}, {0.5, -1.0, 4.0}},
        {{0.3, -0.8, 0.2}, {1.5, 0.25, 6.0}},
        {{-1.9, 0.4, 1.1}, {-2.0, 3.0, -0.5}},
    };
    for (const auto& c : cases)
    {
        cv::Matx33d R;
        cv::Rodrigues(c.rvec, R);
        glm::vec3 position(99.0f);
        glm::quat orientation(0.0f, 0.0f, 0.0f, 0.0f);
        StagePoseOfCamera(R, c.tvec, position, orientation);
        EXPECT_NEAR(glm::length(orientation), 1.0f, 1e-6f);
        const auto world = [&](const cv::Vec3d& inCamera) {
            const cv::Vec3d x = R.t() * (inCamera - c.tvec);
            return glm::vec3(static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]));
        };
        const struct
        {
            cv::Vec3d openCv;
            glm::vec3 stage;
        } points[] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 3}, {0, 0, -3}}, {{0, -1, 2}, {0, 1, -2}}, {{2, 0, 1}, {2, 0, -1}}};
        for (const auto& p : points)
        {
            const glm::vec3 expected = world(p.openCv), got = position + orientation * p.stage;
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], expected[a], 1e-5f) << "rvec " << c.rvec << " axis " << a;
        }
    }
}

TEST(StageLensOfCamera, FieldOfViewAndShiftsOfTheIntrinsics)
{
    const struct
    {
        double fy, cx, cy;
        glm::ivec2 size;
        float vfov, hshift, vshift;
    } cases[] = {
        {540.0, 960.0, 540.0, {1920, 1080}, 90.0f, 0.0f, 0.0f},
        {1000.0, 960.0, 540.0, {1920, 1080}, 56.73809f, 0.0f, 0.0f},
        {1000.0, 480.0, 810.0, {1920, 1080}, 56.73809f, 0.5f, 0.5f},
        {800.0, 640.0, 200.0, {1280, 800}, 53.13010f, 0.0f, -0.5f},
    };
    for (const auto& c : cases)
    {
        const cv::Matx33d K(c.fy * 1.01, 0.0, c.cx, 0.0, c.fy, c.cy, 0.0, 0.0, 1.0);
        float vfov = 0.0f, hshift = 9.0f, vshift = 9.0f;
        StageLensOfCamera(K, c.size, vfov, hshift, vshift);
        EXPECT_NEAR(vfov, c.vfov, 1e-4f) << c.fy;
        EXPECT_NEAR(hshift, c.hshift, 1e-6f) << c.cx;
        EXPECT_NEAR(vshift, c.vshift, 1e-6f) << c.cy;
    }
}
