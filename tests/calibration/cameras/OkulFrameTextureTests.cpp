// Camera frames uploaded into textures, sampled back through a real program in a headless
// context.
#include "calibration/cameras/OkulFrameTexture.h"
#include "render/RenderTestKit.h"

#include <opencv2/core.hpp>

namespace
{
class OkulFrameTextureTest : public vxtest::GlTest
{
protected:
    // The texture drawn over a target of its size, one texel per pixel, read top row first.
    vxtest::Pixels8 Sample(const GlTexture& texture)
    {
        GlFboRef target = vxtest::MakeTarget(texture.GetWidth(), texture.GetHeight());
        GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
        EXPECT_TRUE(target && program);
        if (!target || !program) return {};
        vxtest::BeginTarget(*target);
        texture.Bind(0);
        ScopedNearestSampler nearest(0);
        program->Uniform("tex0", 0);
        program->Uniform("uMultipliers", glm::vec4(1.0f));
        vxtest::DrawFull(*target, *program);
        return vxtest::ReadFbo8(*target);
    }
};

// Odd widths give rows that are not a multiple of 4 bytes long: a sheared upload moves every
// row after the first.
TEST_F(OkulFrameTextureTest, FramesOfEveryChannelCountShowTheirPixels)
{
    struct Case
    {
        int type;
        int width, height;
    };
    const Case cases[] = {{CV_8UC1, 13, 7}, {CV_8UC3, 11, 5}, {CV_8UC4, 9, 6}, {CV_8UC1, 64, 16}, {CV_8UC3, 1, 3}};
    for (const Case& c : cases)
    {
        auto frame = std::make_shared<cv::Mat>(c.height, c.width, c.type);
        cv::randu(*frame, 0, 256);
        std::shared_ptr<GlTexture> texture;
        ASSERT_TRUE(UploadMatToTexture(frame, texture));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetWidth(), c.width);
        EXPECT_EQ(texture->GetHeight(), c.height);
        const vxtest::Pixels8 px = Sample(*texture);
        ASSERT_EQ(px.width, c.width);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const std::array<int, 4> got = px.At(x, y);
                int b, g, r, a = 255;
                if (frame->channels() == 1)
                    b = g = r = frame->at<uchar>(y, x);
                else if (frame->channels() == 3)
                {
                    const cv::Vec3b v = frame->at<cv::Vec3b>(y, x);
                    b = v[0], g = v[1], r = v[2];
                }
                else
                {
                    const cv::Vec4b v = frame->at<cv::Vec4b>(y, x);
                    b = v[0], g = v[1], r = v[2], a = v[3];
                }
                if (got[0] != r || got[1] != g || got[2] != b || got[3] != a) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "type " << c.type << " " << c.width << " x " << c.height;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OkulFrameTextureTest, TextureIsKeptForTheSameSizeAndMadeAnewForAnother)
{
    auto grey = std::make_shared<cv::Mat>(8, 10, CV_8UC1, cv::Scalar(200));
    std::shared_ptr<GlTexture> texture;
    ASSERT_TRUE(UploadMatToTexture(grey, texture));
    const GlTexture* first = texture.get();

    // A colour frame of the same size replaces the image in place, and shows its colour.
    auto colour = std::make_shared<cv::Mat>(8, 10, CV_8UC3, cv::Scalar(10, 20, 30));
    ASSERT_TRUE(UploadMatToTexture(colour, texture));
    EXPECT_EQ(texture.get(), first);
    const std::array<int, 4> px = Sample(*texture).At(3, 3);
    EXPECT_EQ(px, (std::array<int, 4>{30, 20, 10, 255}));

    auto bigger = std::make_shared<cv::Mat>(9, 10, CV_8UC1, cv::Scalar(1));
    ASSERT_TRUE(UploadMatToTexture(bigger, texture));
    EXPECT_EQ(texture->GetHeight(), 9);

    EXPECT_FALSE(UploadMatToTexture(std::make_shared<cv::Mat>(), texture));
    EXPECT_FALSE(texture);
    EXPECT_FALSE(UploadMatToTexture(nullptr, texture));
}

TEST_F(OkulFrameTextureTest, PartsOfFramesAndDeepFramesUpload)
{
    cv::Mat whole(20, 21, CV_8UC1);
    cv::randu(whole, 0, 256);
    auto part = std::make_shared<cv::Mat>(whole(cv::Rect(3, 2, 7, 5)));
    ASSERT_FALSE(part->isContinuous());
    std::shared_ptr<GlTexture> texture;
    ASSERT_TRUE(UploadMatToTexture(part, texture));
    const vxtest::Pixels8 px = Sample(*texture);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(px.At(x, y)[0], part->at<uchar>(y, x)) << x << "," << y;

    auto deep = std::make_shared<cv::Mat>(4, 5, CV_16UC1, cv::Scalar(65535));
    ASSERT_TRUE(UploadMatToTexture(deep, texture));
    EXPECT_EQ(Sample(*texture).At(1, 1)[1], 255);
    auto twoChannels = std::make_shared<cv::Mat>(4, 5, CV_8UC2, cv::Scalar(77, 5));
    ASSERT_TRUE(UploadMatToTexture(twoChannels, texture));
    EXPECT_EQ(Sample(*texture).At(1, 1)[2], 77);
}
}
