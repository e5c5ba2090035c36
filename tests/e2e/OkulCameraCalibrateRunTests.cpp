// A headless run of the built program whose layer fires a "Calibrate Okul camera" node on an
// Okul camera that stands 20 cm and a few degrees off the place its twelve point pairs were
// seen from. The node solves the camera and a "Save project file" node on its "Completed"
// saves a copy: the camera in that copy stands where the pairs were seen from.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "stage/StageCamera.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::LifePins;
using vxtest::Node;
using vxtest::Pin;
using vxtest::StringValue;
using vxtest::Wire;

constexpr int kCameraId = 8001;
constexpr int kCameraWidth = 1920, kCameraHeight = 1080;

// Where the pairs were seen from: the camera's true pose and lens.
PerspectiveCamera TrueCamera()
{
    PerspectiveCamera c;
    c.eye = glm::vec3(0.5f, 1.8f, 4.0f);
    c.orientation = glm::angleAxis(glm::radians(-10.0f), glm::vec3(1, 0, 0)) *
                    glm::angleAxis(glm::radians(6.0f), glm::vec3(0, 1, 0));
    const float hfov = 58.0f;
    const float aspect = static_cast<float>(kCameraWidth) / kCameraHeight;
    const float vfov = glm::degrees(2.0f * std::atan(std::tan(glm::radians(hfov) * 0.5f) / aspect));
    c.SetPerspective(vfov, aspect, 0.01f, 1000.0f);
    return c;
}

// Twelve points on a curved screen and the floor in front of the camera.
std::vector<glm::vec3> WorldPoints()
{
    std::vector<glm::vec3> points;
    for (int i = 0; i < 8; ++i)
    {
        const float a = glm::radians(-35.0f + 70.0f * i / 7.0f);
        points.emplace_back(5.0f * std::sin(a), 0.8f + (i % 3) * 1.1f, -5.0f * std::cos(a));
    }
    for (int i = 0; i < 4; ++i) points.emplace_back(-1.8f + i * 1.2f, 0.0f, -1.0f - (i % 2) * 1.5f);
    return points;
}

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// The camera 20 cm and a few degrees off, with its pose setup of twelve pairs.
std::string CameraObject()
{
    const PerspectiveCamera truth = TrueCamera();
    const std::vector<glm::vec3> world = WorldPoints();
    std::string virtuals, projected;
    for (size_t i = 0; i < world.size(); ++i)
    {
        glm::vec2 pixel;
        EXPECT_TRUE(truth.WorldToPixels(world[i], glm::vec2(kCameraWidth, kCameraHeight), pixel));
        const int id = 8100 + static_cast<int>(i);
        if (i) virtuals += ",", projected += ",";
        virtuals += R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 40, "WorldPos": [)" + Number(world[i].x) +
                    ", " + Number(world[i].y) + ", " + Number(world[i].z) + R"(], "Name": "Point )" +
                    std::to_string(i + 1) + R"("})";
        projected += R"({"VXId": )" + std::to_string(id + 100) + R"(, "VXType": 41, "ScreenPos": [)" +
                     Number(pixel.x / kCameraWidth) + ", " + Number(pixel.y / kCameraHeight) + R"(], "VirtualPoint": )" +
                     std::to_string(id) + "}";
    }
    const glm::quat off = glm::angleAxis(glm::radians(3.0f), glm::vec3(0, 1, 0)) * truth.orientation;
    return R"({"VXId": )" + std::to_string(kCameraId) +
           R"(, "VXType": 0, "Type": 14, "Name": "Okul 0", "Pos": [0.65, 1.7, 4.1], "Rot": [)" + Number(off.x) + ", " +
           Number(off.y) + ", " + Number(off.z) + ", " + Number(off.w) +
           R"(], "PoseSetup": {"VXId": 8002, "VXType": 22, "ResolveAlgorithm": 0, "Points.Virtual": [)" + virtuals +
           R"(], "Points.Projected": [)" + projected +
           R"(]}, "Data": {"Okul": false, "Resolution": [1920, 1080], "Capture": {"VFov": 30}}})";
}

std::string CalibrateProject(const fs::path& copy)
{
    const std::string calibrate =
        Node(2, 179, "Calibrate Okul camera", 240.0f, LifePins(2, "Calibr"),
             Pin(2, "CalibrCameraAaaa", 16, "Camera", false,
                 R"({"Parent": )" + std::to_string(kCameraId) + R"(, "Select": 16384})") +
                 "," + Pin(2, "CalibrGroupAaaaa", 22, "World to screen points", false) + "," +
                 Pin(2, "CalibrWorldAaaaa", 14, "World points override", false) + "," +
                 Pin(2, "CalibrScreenAaaa", 12, "Screen points override", false),
             Pin(2, "CalibrDoneAaaaaa", 9, "Completed", true) + "," + Pin(2, "CalibrSuccessAaa", 3, "Success", true) +
                 "," + Pin(2, "CalibrCountAaaaa", 2, "Projected points", true) + "," +
                 Pin(2, "CalibrErrorAaaaa", 1, "Reprojection error", true));
    const std::string save = Node(3, 159, "Save project file", 480.0f, LifePins(3, "Saveaa"),
                                  Pin(3, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    // Every frame while the layer plays; the save node writes at most once a second.
    const std::string nodes = vxtest::TickNode() + "," + calibrate + "," + save;
    const std::string wires = Wire(10, "TickRunOutputAaa", "CalibrInLifeAaaa") + "," +
                              Wire(11, "CalibrDoneAaaaaa", "SaveaaInLifeAaaa");
    std::string show = vxtest::CanvasOnOutputShow(64, 36, nodes, wires);
    const std::string objects = R"("Objects": [)";
    show.insert(show.find(objects) + objects.size(), CameraObject() + ",\n    ");
    return show;
}

const rapidjson::Value* FindCamera(const rapidjson::Value& objects)
{
    if (!objects.IsArray()) return nullptr;
    for (const rapidjson::Value& o : objects.GetArray())
        if (o.IsObject() && o.HasMember("Type") && o["Type"].IsInt() && o["Type"].GetInt() == 14) return &o;
    return nullptr;
}
}  // namespace

TEST(OkulCameraCalibrateRun, TheNodeSolvesTheCameraFromTwelvePairsWithinACentimetreAndATenthOfADegree)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Okul";
    fs::create_directories(folder);
    const fs::path copy = folder / "solved.vx";
    vxtest::WriteFile(folder / "Okul.vx", CalibrateProject(copy));
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (folder / "Okul.vx").string()}, 180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_EQ(log.find("Cannot create node"), std::string::npos) << log.substr(0, 4000);
    ASSERT_TRUE(fs::exists(copy)) << log.substr(log.size() > 8000 ? log.size() - 8000 : 0);

    rapidjson::Document saved;
    saved.Parse(vxtest::ReadFile(copy).c_str());
    ASSERT_FALSE(saved.HasParseError());
    ASSERT_TRUE(saved.HasMember("Viewport") && saved["Viewport"].HasMember("Objects"));
    const rapidjson::Value* camera = FindCamera(saved["Viewport"]["Objects"]);
    ASSERT_NE(camera, nullptr);
    const rapidjson::Value& pos = (*camera)["Pos"];
    const rapidjson::Value& rot = (*camera)["Rot"];
    const glm::vec3 position(pos[0].GetFloat(), pos[1].GetFloat(), pos[2].GetFloat());
    const glm::quat rotation(rot[3].GetFloat(), rot[0].GetFloat(), rot[1].GetFloat(), rot[2].GetFloat());
    const PerspectiveCamera truth = TrueCamera();
    const float positionError = glm::distance(position, truth.eye);
    const float angleError = glm::degrees(
        2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(glm::normalize(rotation), truth.orientation)))));
    std::printf("Calibrate Okul camera: position error %.3f mm, angle error %.4f deg\n", positionError * 1000.0f,
                angleError);
    EXPECT_LT(positionError, 0.01f);
    EXPECT_LT(angleError, 0.1f);
    const float vfov = (*camera)["Data"]["Capture"]["VFov"].GetFloat();
    EXPECT_NEAR(vfov, truth.verticalFovDegrees, 0.1f);
}
