// Lens data: matrices in JSON, the lens table from its file, and the per-frame undistortion.
#include "calibration/cameras/OkulLensData.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <set>
#include <sys/stat.h>

namespace
{
cv::Mat Parsed(const char* json, const cv::Mat& start, bool* read = nullptr)
{
    rapidjson::Document doc;
    doc.Parse(json);
    cv::Mat m = start.clone();
    const bool ok = ReadJsonMatrix(m, doc);
    if (read) *read = ok;
    return m;
}

TEST(OkulLensDataTest, MatrixObjectsAreReadOnlyWhenWhole)
{
    const cv::Mat before = (cv::Mat_<double>(1, 2) << 7, 8);
    struct Case
    {
        const char* json;
        bool read;
        int rows, cols;
    };
    const Case cases[] = {
        {R"({"Rows":1,"Columns":5,"Data":[1,2,3,4,5]})", true, 1, 5},
        {R"({"Rows":2,"Columns":2,"Data":[1,2.5,18446744073709551615,-9223372036854775807]})", true, 2, 2},
        {R"({"Rows":0,"Columns":5,"Data":[]})", false, 1, 2},
        {R"({"Rows":3,"Columns":3})", false, 1, 2},
        {R"({"Columns":3,"Data":[1,2,3]})", false, 1, 2},
        {R"({"Rows":3,"Columns":3,"Data":[1,2,3,4]})", false, 1, 2},          // short
        {R"({"Rows":1,"Columns":2,"Data":[1,2,3]})", false, 1, 2},            // long
        {R"({"Rows":1,"Columns":2,"Data":[1,"2"]})", false, 1, 2},           // not a number
        {R"({"Rows":1,"Columns":2,"Data":{"a":1}})", false, 1, 2},
        {R"({"Rows":2000000000,"Columns":2000000000,"Data":[1]})", false, 1, 2},
        // Sizes whose product passes 64 bits: no size is taken from them.
        {R"({"Rows":4294967296,"Columns":4294967296,"Data":[]})", false, 1, 2},
        {R"({"Rows":8589934592,"Columns":2147483648,"Data":[]})", false, 1, 2},
        {R"({"Rows":3,"Columns":6148914691236517206,"Data":[1,2]})", false, 1, 2},
        {R"([1,2])", false, 1, 2},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        bool read = false;
        const cv::Mat m = Parsed(c.json, before, &read);
        EXPECT_EQ(read, c.read) << c.json;
        ASSERT_EQ(m.rows, c.rows) << c.json;
        ASSERT_EQ(m.cols, c.cols) << c.json;
        EXPECT_EQ(m.type(), CV_64F) << c.json;
        if (!c.read)
        {
            EXPECT_EQ(cv::norm(m, before, cv::NORM_INF), 0.0) << c.json;
        }
    }
    const cv::Mat row = Parsed(R"({"Rows":1,"Columns":5,"Data":[1,2,3,4,5]})", before);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(row.at<double>(0, k), k + 1.0);
    const cv::Mat square = Parsed(R"({"Rows":2,"Columns":2,"Data":[1,2.5,3,4]})", before);
    EXPECT_EQ(square.at<double>(0, 1), 2.5);
    EXPECT_EQ(square.at<double>(1, 0), 3.0);
}

TEST(OkulLensDataTest, MatrixWrittenIsReadBack)
{
    const cv::Mat k = (cv::Mat_<double>(3, 3) << 1234.5678, 0, 959.5, 0, 1230.25, 599.5, 0, 0, 1);
    std::string out;
    JsonWriter writer(out, JsonWriter::CompactStyle());
    writer.StartObject();
    WriteJsonMatrix(k, writer);
    writer.EndObject();
    EXPECT_EQ(out.rfind("{\"Rows\":3,\"Columns\":3,\"Data\":[", 0), 0u) << out;
    const cv::Mat back = Parsed(out.c_str(), cv::Mat());
    EXPECT_EQ(cv::norm(back, k, cv::NORM_INF), 0.0) << out;
}

class LensTableTest : public ::testing::Test
{
protected:
    void TearDown() override { OkulCameraLibrary::Get().LoadLensTable(OkulCameraLibrary::DefaultLensFile()); }
};

TEST_F(LensTableTest, TheProgramsLensFileHasEveryLens)
{
    vxtest::LogCapture log;
    ASSERT_TRUE(OkulCameraLibrary::Get().LoadLensTable(OkulCameraLibrary::DefaultLensFile())) << log.Text();
    std::set<int> ids;
    for (const LensRecord& record : OkulCameraLibrary::Get().LensTable())
    {
        ids.insert(record.LensId);
        EXPECT_EQ(record.CameraMatrix.size(), cv::Size(3, 3));
        EXPECT_EQ(record.Distortion.rows, 1);
        EXPECT_EQ(record.Distortion.cols, record.LensId == 4 ? 4 : 5);
    }
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_FALSE(log.Contains("skipped")) << log.Text();
}

TEST_F(LensTableTest, LookupByLensId)
{
    const char* text = R"({"Lenses":[
        {"Lens":2,"Intrinsics":{"Rows":3,"Columns":3,"Data":[800,0,10,0,800,20,0,0,1]},
                  "Distortion":{"Rows":1,"Columns":5,"Data":[-0.1,0,0,0,0]}},
        {"Lens":2,"Intrinsics":{"Rows":3,"Columns":3,"Data":[1,0,0,0,1,0,0,0,1]},
                  "Distortion":{"Rows":1,"Columns":5,"Data":[0,0,0,0,0]}},
        {"Lens":4,"Intrinsics":{"Rows":3,"Columns":3,"Data":[300,0,10,0,300,20,0,0,1]},
                  "Distortion":{"Rows":1,"Columns":5,"Data":[0,0,0,0,0]}},
        {"Lens":3,"Intrinsics":{"Rows":3,"Columns":3,"Data":[900,0]},
                  "Distortion":{"Rows":1,"Columns":5,"Data":[0,0,0,0,0]}},
        {"Lens":0,"Intrinsics":{"Rows":3,"Columns":3,"Data":[1,0,0,0,1,0,0,0,1]},
                  "Distortion":{"Rows":1,"Columns":5,"Data":[0,0,0,0,0]}}
    ]})";
    vxtest::LogCapture log;
    ASSERT_TRUE(OkulCameraLibrary::Get().ReadLensTable(text, "lenses.json"));
    // The fisheye entry with five coefficients, the short matrix and lens 0 are skipped.
    EXPECT_EQ(OkulCameraLibrary::Get().LensTable().size(), 2u);
    EXPECT_TRUE(log.Contains("lens entry 2 skipped")) << log.Text();
    EXPECT_TRUE(log.Contains("lens entry 3 skipped")) << log.Text();
    EXPECT_TRUE(log.Contains("lens entry 4 skipped")) << log.Text();

    cv::Mat k = cv::Mat::eye(3, 3, CV_64F) * 5, d = cv::Mat::ones(1, 5, CV_64F);
    ASSERT_TRUE(FindLensIntrinsics(2, k, d));
    EXPECT_EQ(k.at<double>(0, 0), 800.0);  // the first record of the lens
    EXPECT_EQ(d.at<double>(0, 0), -0.1);

    const cv::Mat kBefore = k.clone(), dBefore = d.clone();
    EXPECT_FALSE(FindLensIntrinsics(3, k, d));
    EXPECT_FALSE(FindLensIntrinsics(11, k, d));
    EXPECT_EQ(cv::norm(k, kBefore, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(d, dBefore, cv::NORM_INF), 0.0);

    EXPECT_TRUE(FindLensIntrinsics(0, k, d));
    EXPECT_TRUE(k.empty());
    EXPECT_TRUE(d.empty());
}

TEST_F(LensTableTest, UnreadableLensFilesLeaveAnEmptyTable)
{
    const char* texts[] = {"", "{", "[]", R"({"Lenses":{}})", "\xEF\xBB\xBF{\"Lenses\":[]}"};
    for (const char* text : texts)
    {
        vxtest::LogCapture log;
        OkulCameraLibrary::Get().ReadLensTable(R"({"Lenses":[{"Lens":2,"Intrinsics":{"Rows":3,"Columns":3,"Data":[1,0,0,0,1,0,0,0,1]},"Distortion":{"Rows":1,"Columns":4,"Data":[0,0,0,0]}}]})", "ok");
        ASSERT_EQ(OkulCameraLibrary::Get().LensTable().size(), 1u);
        EXPECT_FALSE(OkulCameraLibrary::Get().ReadLensTable(text, "bad.json")) << text;
        EXPECT_TRUE(OkulCameraLibrary::Get().LensTable().empty()) << text;
        EXPECT_TRUE(log.Contains("bad.json")) << text << "\n" << log.Text();
        cv::Mat k, d;
        EXPECT_FALSE(FindLensIntrinsics(2, k, d));
    }
    vxtest::LogCapture log;
    EXPECT_FALSE(OkulCameraLibrary::Get().LoadLensTable("/nonexistent/lenses.json"));
    EXPECT_TRUE(log.Contains("could not be opened"));
}

// A lens file that is no regular file is refused at once: a named pipe would hold the reader in
// its open until something wrote into it, and a folder has no text.
TEST_F(LensTableTest, ALensFileThatIsNoFileIsRefused)
{
    vxtest::TempFolder temp;
    ASSERT_EQ(mkfifo((temp / "pipe.json").c_str(), 0600), 0);
    std::filesystem::create_directories(temp / "folder.json");
    for (const char* name : {"pipe.json", "folder.json"})
    {
        OkulCameraLibrary::Get().ReadLensTable(R"({"Lenses":[{"Lens":2,"Intrinsics":{"Rows":3,"Columns":3,"Data":[1,0,0,0,1,0,0,0,1]},"Distortion":{"Rows":1,"Columns":4,"Data":[0,0,0,0]}}]})", "ok");
        vxtest::LogCapture log;
        EXPECT_FALSE(OkulCameraLibrary::Get().LoadLensTable(temp / name)) << name;
        EXPECT_TRUE(OkulCameraLibrary::Get().LensTable().empty()) << name;
        EXPECT_TRUE(log.Contains("could not be opened")) << name << "\n" << log.Text();
    }
}

struct UndistortFixture
{
    cv::Mat k = (cv::Mat_<double>(3, 3) << 60, 0, 39.5, 0, 60, 29.5, 0, 0, 1);
    cv::Mat d4 = (cv::Mat_<double>(1, 4) << 0.05, -0.02, 0.01, 0.0);
    cv::Mat frame;
    UndistortFixture()
    {
        frame.create(60, 80, CV_8UC1);
        cv::randu(frame, 0, 255);
        cv::GaussianBlur(frame, frame, cv::Size(5, 5), 1.5);
    }
};

TEST(OkulUndistortTest, FramesPassUnchangedWithoutALens)
{
    UndistortFixture f;
    struct Case
    {
        const char* name;
        int lens;
        bool withK, withD, raw;
    };
    const Case cases[] = {
        {"lens 0 with data", 0, true, true, false},
        {"no camera matrix", 1, false, true, false},
        {"no distortion", 1, true, false, false},
        {"raw frames requested", 1, true, true, true},
        {"raw frames requested, fisheye", 4, true, true, true},
    };
    const cv::Mat d5 = (cv::Mat_<double>(1, 5) << 0.05, -0.02, 0.01, 0.0, 0.0);
    const cv::Mat d3 = (cv::Mat_<double>(1, 3) << 0.05, -0.02, 0.01);
    const cv::Mat k2 = cv::Mat::eye(2, 2, CV_64F);
    struct Shape
    {
        const char* name;
        int lens;
        cv::Mat k, d;
    };
    const Shape shapes[] = {{"fisheye with five coefficients", 4, f.k, d5},
                            {"pinhole with three coefficients", 1, f.k, d3},
                            {"a 2 x 2 camera matrix", 2, k2, d5}};
    for (const Shape& c : shapes)
    {
        vxtest::LogCapture log;
        cv::Mat out, m1, m2;
        EXPECT_FALSE(UndistortFrame(f.frame, c.k, c.d, c.lens, out, m1, m2)) << c.name;
        EXPECT_EQ(cv::norm(out, f.frame, cv::NORM_INF), 0.0) << c.name;
        EXPECT_TRUE(m1.empty()) << c.name;
        EXPECT_EQ(log.Text(), "") << c.name;
    }
    for (const Case& c : cases)
    {
        OkulRawFramesRequested.store(c.raw);
        cv::Mat out(3, 3, CV_8UC1, cv::Scalar(9)), m1, m2;
        EXPECT_FALSE(UndistortFrame(f.frame, c.withK ? f.k : cv::Mat(), c.withD ? f.d4 : cv::Mat(), c.lens, out, m1, m2))
            << c.name;
        EXPECT_EQ(cv::norm(out, f.frame, cv::NORM_INF), 0.0) << c.name;
        EXPECT_NE(out.data, f.frame.data) << c.name;  // a copy, not the camera's buffer
        EXPECT_TRUE(m1.empty() && m2.empty()) << c.name;
    }
    OkulRawFramesRequested.store(false);
}

TEST(OkulUndistortTest, FisheyeForLensFourPinholeOtherwise)
{
    UndistortFixture f;
    const cv::Size size(f.frame.cols, f.frame.rows);
    cv::Mat pin1, pin2, fish1, fish2, pinhole, fisheye;
    cv::initUndistortRectifyMap(f.k, f.d4, cv::Mat(), f.k, size, CV_16SC2, pin1, pin2);
    cv::remap(f.frame, pinhole, pin1, pin2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::fisheye::initUndistortRectifyMap(f.k, f.d4, cv::Mat::eye(3, 3, CV_64F), f.k, size, CV_16SC2, fish1, fish2);
    cv::remap(f.frame, fisheye, fish1, fish2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    ASSERT_GT(cv::norm(pinhole, fisheye, cv::NORM_INF), 0.0);

    for (const auto& [lens, want] : {std::pair{1, pinhole}, std::pair{7, pinhole}, std::pair{4, fisheye}})
    {
        cv::Mat out, m1, m2;
        ASSERT_TRUE(UndistortFrame(f.frame, f.k, f.d4, lens, out, m1, m2)) << lens;
        EXPECT_EQ(cv::norm(out, want, cv::NORM_INF), 0.0) << lens;
        EXPECT_EQ(m1.type(), CV_16SC2);
        // The maps are kept: a second frame reuses them.
        const uchar* kept = m1.data;
        ASSERT_TRUE(UndistortFrame(f.frame, f.k, f.d4, lens, out, m1, m2));
        EXPECT_EQ(m1.data, kept);
        // A frame of another size gets maps of its own size.
        cv::Mat half;
        cv::resize(f.frame, half, cv::Size(40, 30));
        ASSERT_TRUE(UndistortFrame(half, f.k, f.d4, lens, out, m1, m2));
        EXPECT_EQ(out.size(), half.size());
        EXPECT_EQ(m1.size(), half.size());
    }
}
}
