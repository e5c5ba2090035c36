// The Daheng reader over a camera library that throws, as the Galaxy library reports its
// failures: a feature write that throws fails the write (and the preset's application says
// why in the reader log), an image that throws is no frame, and the reader goes on.
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "core/util/JsonWriter.h"
#include "platform/sdk/daheng/GalaxySystem.h"
#include "support/StepUntil.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
// One camera, "FCS-1", whose library calls all succeed; the doubles below change what they test.
class OneCameraGalaxy : public vxdaheng::GalaxySystem
{
public:
    bool Available() const override { return true; }
    bool Init(std::string&) override { return true; }
    bool UpdateDeviceList(int, std::vector<vxdaheng::DeviceInfo>& out, std::string&) override
    {
        out = {{"FCS-1", "MER2-230", "GEV-1"}};
        return true;
    }
    bool OpenDevice(const std::string&, std::string&) override { return true; }
    bool CloseDevice(const std::string&, std::string&) override { return true; }
    bool OpenStream(const std::string&, std::string&) override { return true; }
    bool StartGrabbing(const std::string&, std::string&) override { return true; }
    bool SetEnum(const std::string&, const std::string&, const std::string&, std::string&) override { return true; }
    bool SetInt(const std::string&, const std::string&, int64_t, std::string&) override { return true; }
    bool ExecuteCommand(const std::string&, const std::string&, std::string&) override { return true; }
};

// The one camera with an exposure and a gain, each read as 1 of 0 .. 100,000.
class ExposureAndGainGalaxy : public OneCameraGalaxy
{
public:
    bool FeatureNames(const std::string&, std::vector<std::string>& names, std::string&) override
    {
        names = {"ExposureTime", "Gain"};
        return true;
    }
    bool GetFloat(const std::string&, const std::string&, double& value, double& minimum, double& maximum,
                  std::string&) override
    {
        value = 1.0;
        minimum = 0.0;
        maximum = 100000.0;
        return true;
    }
};

class ThrowingGalaxy final : public ExposureAndGainGalaxy
{
public:
    bool SetFloat(const std::string&, const std::string& feature, double, std::string&) override
    {
        if (feature == "Gain") throw std::runtime_error("feature Gain is locked");
        return true;
    }
    bool CaptureImage(const std::string&, int, vxdaheng::Image& out, std::string&) override
    {
        if (++captures == 1) throw std::runtime_error("stream lost");
        out.width = 4;
        out.height = 2;
        out.pixels.assign(8, 0);  // a black image
        return true;
    }
    std::atomic<int> captures{0};
};

TEST(DahengLibraryFaults, ThrownFailuresFailTheCallAndTheReaderGoesOn)
{
    auto owned = std::make_unique<ThrowingGalaxy>();
    ThrowingGalaxy& library = *owned;
    vxdaheng::SetGalaxySystem(std::move(owned));
    InstallOkulCameraLibraryBackEnds();
    ASSERT_EQ(SearchOkulCameraFamily(OkulCameraKind_Daheng), 1);
    DahengReader reader;
    reader.SelectCamera(static_cast<DahengCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Daheng, "FCS-1")));
    ASSERT_TRUE(reader.StartStream());

    EXPECT_FALSE(reader.WriteFeatures());
    EXPECT_EQ(reader.GetErrorText(), "feature Gain is locked");
    reader.Log.Clear();
    EXPECT_TRUE(reader.ApplyPreset());
    EXPECT_NE(reader.Log.Text().find("feature Gain is locked"), std::string::npos) << reader.Log.Text();

    // The first image throws: no frame, the request is answered; the next one is a frame.
    reader.RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.ImagesFailed.load() == 1; }, [] {}));
    EXPECT_EQ(reader.FrameCounter.load(), 0);
    EXPECT_NE(reader.Log.Text().find("Error receiving image: stream lost"), std::string::npos) << reader.Log.Text();
    reader.RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.FrameCounter.load() == 1; }, [] {}));
    cv::Mat frame;
    ASSERT_TRUE(reader.GetFrame(frame));
    EXPECT_EQ(frame.size(), cv::Size(4, 2));
    EXPECT_EQ(library.captures.load(), 2);

    EXPECT_TRUE(reader.StopStream());
    EXPECT_FALSE(reader.CaptureThreadRunning());
    ResetOkulCameraBackEnds();
    vxdaheng::SetGalaxySystem(nullptr);
}
// A camera that knows no "Gain" and takes exposures of 10 to 20,000 only.
class NarrowGalaxy final : public OneCameraGalaxy
{
public:
    bool FeatureNames(const std::string&, std::vector<std::string>& names, std::string&) override
    {
        names = {"ReverseX", "ReverseY", "ExposureTime"};
        return true;
    }
    bool GetBool(const std::string&, const std::string&, bool& value, std::string&) override
    {
        value = false;
        return true;
    }
    bool GetFloat(const std::string&, const std::string&, double& value, double& minimum, double& maximum,
                  std::string&) override
    {
        value = 500.0;
        minimum = 10.0;
        maximum = 20000.0;
        return true;
    }
    bool SetFloat(const std::string&, const std::string&, double, std::string&) override { return true; }
    bool SetBool(const std::string&, const std::string&, bool, std::string&) override { return true; }
};

// Showing the settings changes no preset: a value outside the limits the panel knows (a feature
// the camera lacks keeps its 0 .. 1, a camera may take less than a preset holds) stays as the
// operator and the project left it until the operator edits it.
TEST(DahengLibraryFaults, ShowingTheSettingsLeavesEveryPresetAsItWas)
{
    vxdaheng::SetGalaxySystem(std::make_unique<NarrowGalaxy>());
    InstallOkulCameraLibraryBackEnds();
    ASSERT_EQ(SearchOkulCameraFamily(OkulCameraKind_Daheng), 1);
    DahengReader reader;
    reader.SelectCamera(static_cast<DahengCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Daheng, "FCS-1")));
    ASSERT_TRUE(reader.StartStream());
    const std::vector<CapturePreset> before = reader.Presets;
    ASSERT_EQ(before.size(), 2u);
    HeadlessImGui imgui;
    for (int preset = 0; preset < 2; ++preset)
    {
        reader.PresetIndex = preset;
        for (int frame = 0; frame < 3; ++frame)
            imgui.Frame([&] {
                ImGui::Begin("Okul camera");
                reader.DrawSettings();
                ImGui::End();
            });
    }
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(reader.Presets[i].Exposure, before[i].Exposure) << before[i].Name;
        EXPECT_EQ(reader.Presets[i].Gain, before[i].Gain) << before[i].Name;
    }

    // An edit is held to the camera's limits: a short drag down from the 3DCal exposure starts
    // from the most the camera takes.
    reader.PresetIndex = 0;
    ImGuiID exposureId = 0;
    const auto frame = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("Okul camera", nullptr, ImGuiWindowFlags_NoMove);
            exposureId = ImGui::GetCurrentWindow()->GetID("Exposure time [ms]");
            reader.DrawSettings();
            ImGui::End();
        });
    };
    ImVec2 field(200.0f, 0.0f);
    for (; field.y < 400.0f; field.y += 2.0f)
    {
        imgui.Mouse(field, false);
        frame();
        frame();
        if (GImGui->HoveredId == exposureId) break;
    }
    ASSERT_EQ(GImGui->HoveredId, exposureId);
    imgui.Mouse(field, true);
    frame();
    for (int step = 1; step <= 4; ++step)
    {
        imgui.Mouse(ImVec2(field.x - 5.0f * step, field.y), true);
        frame();
    }
    imgui.Mouse(ImVec2(field.x - 20.0f, field.y), false);
    frame();
    frame();
    EXPECT_LE(reader.Presets[0].Exposure, 20000.0f);
    EXPECT_GT(reader.Presets[0].Exposure, 19900.0f);
    EXPECT_EQ(reader.Presets[1].Gain, before[1].Gain);
    EXPECT_TRUE(reader.StopStream());
    ResetOkulCameraBackEnds();
    vxdaheng::SetGalaxySystem(nullptr);
}
// A library whose device list can be made to fail (by its own answer or by throwing) or to
// find the camera gone.
class ListingGalaxy final : public vxdaheng::GalaxySystem
{
public:
    enum class List { Camera, Nothing, Refuses, Throws };
    bool Available() const override { return true; }
    bool Init(std::string&) override
    {
        ++inits;
        return true;
    }
    bool UpdateDeviceList(int, std::vector<vxdaheng::DeviceInfo>& out, std::string& error) override
    {
        out.clear();
        if (list == List::Throws) throw std::runtime_error("enumeration failed");
        if (list == List::Refuses)
        {
            error = "no interface";
            return false;
        }
        if (list == List::Camera) out = {{"FCS-1", "MER2-230", "GEV-1"}};
        return true;
    }
    List list = List::Camera;
    int inits = 0;
};

// A search whose device list fails says so, keeps the cameras it knew as they were, and
// counts none that an earlier search found gone.
TEST(DahengLibraryFaults, AFailedDeviceListIsSaidSoAndCountsOnlyTheCamerasStillThere)
{
    auto owned = std::make_unique<ListingGalaxy>();
    ListingGalaxy& library = *owned;
    vxdaheng::SetGalaxySystem(std::move(owned));
    InstallOkulCameraLibraryBackEnds();
    ASSERT_EQ(SearchOkulCameraFamily(OkulCameraKind_Daheng), 1);
    const OkulCameraRecord* record = FindDiscoveredCamera(OkulCameraKind_Daheng, "FCS-1");
    ASSERT_NE(record, nullptr);

    struct Case
    {
        const char* name;
        ListingGalaxy::List before;  // the search before the failing one
        ListingGalaxy::List failing;
        int found;                   // cameras the failing search counts
        const char* status;
    };
    const Case cases[] = {
        {"refused, camera there", ListingGalaxy::List::Camera, ListingGalaxy::List::Refuses, 1, "no interface"},
        {"thrown, camera there", ListingGalaxy::List::Camera, ListingGalaxy::List::Throws, 1, "enumeration failed"},
        {"refused, camera gone", ListingGalaxy::List::Nothing, ListingGalaxy::List::Refuses, 0, "no interface"},
        {"thrown, camera gone", ListingGalaxy::List::Nothing, ListingGalaxy::List::Throws, 0, "enumeration failed"},
    };
    for (const Case& c : cases)
    {
        library.list = c.before;
        SearchOkulCameraFamily(OkulCameraKind_Daheng);
        const bool goneBefore = record->NotFound;
        EXPECT_EQ(goneBefore, c.found == 0) << c.name;
        library.list = c.failing;
        const int inits = library.inits;
        CapturedLog log;
        EXPECT_EQ(SearchOkulCameraFamily(OkulCameraKind_Daheng), c.found) << c.name;
        EXPECT_TRUE(log.Has("Okul", "Failed to retrieve Okul device list")) << c.name;
        EXPECT_EQ(OkulCameraFamilyStatus(OkulCameraKind_Daheng), c.status) << c.name;
        // The library is brought up again once before the search gives up.
        EXPECT_EQ(library.inits, inits + 1) << c.name;
        ASSERT_EQ(DiscoveredDahengCameras().size(), 1u) << c.name;
        EXPECT_EQ(DiscoveredDahengCameras()[0].get(), record) << c.name;
        EXPECT_EQ(record->NotFound, goneBefore) << c.name;
    }
    ResetOkulCameraBackEnds();
    vxdaheng::SetGalaxySystem(nullptr);
}
// A camera whose image waits until the test lets it go.
class SlowGalaxy final : public ExposureAndGainGalaxy
{
public:
    bool CaptureImage(const std::string&, int, vxdaheng::Image& out, std::string&) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        waiting = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        waiting = false;
        released = false;
        out.width = 4;
        out.height = 2;
        out.pixels.assign(8, 200);
        return true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool Waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting;
    }
    bool SetFloat(const std::string&, const std::string& feature, double value, std::string&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        written[feature] = value;
        return true;
    }
    // The last value written to a feature, or -1 for none.
    double Written(const std::string& feature)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = written.find(feature);
        return it == written.end() ? -1.0 : it->second;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false, released = false;
    std::map<std::string, double> written;
};

// The camera's settings are drawn while the capture thread waits for an image: the panel does
// not wait for the camera, keeps its fields, says an image is being taken, and shows the
// counts once it came.
TEST(DahengLibraryFaults, TheSettingsStayWhileAnImageIsTakenAndSaySo)
{
    auto owned = std::make_unique<SlowGalaxy>();
    SlowGalaxy& library = *owned;
    vxdaheng::SetGalaxySystem(std::move(owned));
    InstallOkulCameraLibraryBackEnds();
    ASSERT_EQ(SearchOkulCameraFamily(OkulCameraKind_Daheng), 1);
    DahengReader reader;
    reader.SelectCamera(static_cast<DahengCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Daheng, "FCS-1")));
    ASSERT_TRUE(reader.StartStream());
    HeadlessImGui imgui;
    const auto panel = [&] {
        std::string text;
        imgui.Frame([&] {
            ImGui::Begin("Inspector");
            text = TextDrawnBy([&] { reader.DrawSettings(); });
            ImGui::End();
        });
        return text;
    };
    struct Step
    {
        const char* what;
        std::function<void()> before;
        std::vector<const char*> shown, notShown;
    };
    const Step steps[] = {
        {"streaming, no image asked for", [] {}, {"MER2-230 (FCS-1)", "Mode", "Images: 0 taken, 0 not taken"},
         {"Taking an image"}},
        {"an image being taken",
         [&] {
             reader.RequestFrame();
             ASSERT_TRUE(vxtest::StepUntil([&] { return library.Waiting(); }, [] {}));
         },
         {"MER2-230 (FCS-1)", "Taking an image ...", "Mode", "Exposure time [ms]", "Images: 0 taken"}, {}},
        {"the image taken",
         [&] {
             library.Release();
             ASSERT_TRUE(vxtest::StepUntil([&] { return reader.ImagesTaken.load() == 1; }, [] {}));
         },
         {"Mode", "Images: 1 taken, 0 not taken"}, {"Taking an image"}},
    };
    for (const Step& step : steps)
    {
        step.before();
        const std::string text = panel();
        for (const char* piece : step.shown) EXPECT_NE(text.find(piece), std::string::npos) << step.what << ": " << piece << "\n" << text;
        for (const char* piece : step.notShown) EXPECT_EQ(text.find(piece), std::string::npos) << step.what << ": " << piece << "\n" << text;
    }
    library.Release();  // never leave the capture thread waiting on a failed step
    EXPECT_TRUE(reader.StopStream());
    ResetOkulCameraBackEnds();
    vxdaheng::SetGalaxySystem(nullptr);
}

struct DahengPanelWorld : ::testing::Test
{
    void SetUp() override
    {
        auto owned = std::make_unique<SlowGalaxy>();
        library = owned.get();
        vxdaheng::SetGalaxySystem(std::move(owned));
        InstallOkulCameraLibraryBackEnds();
        ASSERT_EQ(SearchOkulCameraFamily(OkulCameraKind_Daheng), 1);
        reader = std::make_unique<DahengReader>();
        reader->SelectCamera(static_cast<DahengCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Daheng, "FCS-1")));
        ASSERT_TRUE(reader->StartStream());
    }
    void TearDown() override
    {
        if (library) library->Release();  // never leave the capture thread waiting
        if (reader) reader->StopStream();
        reader.reset();
        ResetOkulCameraBackEnds();
        vxdaheng::SetGalaxySystem(nullptr);
    }
    HeadlessImGui imgui;
    SlowGalaxy* library = nullptr;
    std::unique_ptr<DahengReader> reader;
};

class DahengPanelTest : public uitest::PanelHarness<DahengPanelWorld>
{
protected:
    const ImVec2 kSize{420.0f, 400.0f};
    void Redraw() override { PanelFrame(kSize, [&] { reader->DrawSettings(); }); }
};

// An exposure dragged while the camera takes an image reaches the camera when it is let go:
// the field stays under the pointer through the image, and the camera gets the value shown.
TEST_F(DahengPanelTest, AnExposureDraggedWhileAnImageIsTakenReachesTheCamera)
{
    const float y = FindItem("Exposure time [ms]", kSize, 100.0f, 300.0f);
    ASSERT_GT(y, 0.0f);
    const float before = reader->Presets[0].Exposure;
    Mouse(100.0f, y, false);
    Redraw();
    Mouse(100.0f, y, true);
    Redraw();
    Mouse(120.0f, y, true);
    Redraw();

    reader->RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return library->Waiting(); }, [] {}));
    Mouse(160.0f, y, true);
    Redraw();
    Redraw();
    library->Release();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader->ImagesTaken.load() == 1; }, [] {}));
    Mouse(160.0f, y, false);
    Redraw();
    Redraw();

    const float shown = reader->Presets[0].Exposure;
    EXPECT_GT(shown, before + 30.0f) << "the drag went on through the image";
    EXPECT_DOUBLE_EQ(library->Written("ExposureTime"), static_cast<double>(shown));
}
// A save while the camera takes an image writes the reader's settings at once: they are the
// main thread's own, and a show's save must not wait for a camera that may take its time-out.
TEST_F(DahengPanelWorld, ASaveDoesNotWaitForTheImageInHand)
{
    reader->RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return library->Waiting(); }, [] {}));
    std::atomic<bool> saved{false};
    std::string text;
    std::thread save([&] {
        JsonWriter writer(text);
        reader->WriteJson(writer);
        saved = true;
    });
    const bool savedDuringTheImage =
        vxtest::StepUntil([&] { return saved.load(); }, [] {}, std::chrono::seconds(5)) && library->Waiting();
    library->Release();
    save.join();
    EXPECT_TRUE(savedDuringTheImage);
    EXPECT_NE(text.find("\"Settings\""), std::string::npos) << text;
}
}  // namespace
