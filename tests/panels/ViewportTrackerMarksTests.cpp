// A ZovAdaru system's marks over the Viewport picture in real frames: a real BlackTrax
// receiver takes a trackable with two LEDs, the system draws its tracker, and the overlays name
// the tracker (in the error colour once it is lost), name its LEDs and join them to it while
// "Show LED connections" is on; the lines are looked for in the picture rendered in process.
#include "ViewportPanelTestKit.h"

#include "devices/tracking/zovadaru/VXZovAdaruSystemObject.h"
#include "stage/StagePicking.h"
#include "support/FedRttrpReceiver.h"
#include "support/ImGuiOffscreen.h"
#include "panels/ViewportLabels.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class ViewportTrackerMarksTest : public paneltest::ViewportPanelTest
{
protected:
    void SetUp() override
    {
        ViewportPanelTest::SetUp();
        fed = std::make_unique<vxtest::FedRttrpReceiver>([this] { return nowMs; });
        receiver = fed->device;
        root->DeviceNodeCollection.items.push_back(receiver);

        system = CreateObjectWithNewId<VXZovAdaruSystemObject>(glm::vec3(0.0f));
        root->AddActor(system);
        system->clockMs = [this] { return nowMs; };
        system->Color.SetSilently({0.0f, 1.0f, 0.0f});
        system->SetSourceDevice(receiver);
        system->ShowLEDs.SetSilently(true);
        system->ShowLEDConnections.SetSilently(true);
        system->AddTracker()->Names.SetText("Rig");
        viewport.LookAt({0, 1, 6}, {0, 1, 0});
        Receive();
    }
    void TearDown() override
    {
        receiver->Running.SetSilently(false);
        ViewportPanelTest::TearDown();
        fed.reset();
    }
    // Trackable "Rig" at (0, 1, 0) with LEDs 0 and 1 a metre to its left and right, taken by
    // the receiver and drawn by the system at the test's clock.
    void Receive()
    {
        vxtest::RttrpPacket p = vxtest::RttrpPacket::Start(++packetId, 1);
        p.Trackable("Rig", 3).Centroid(kTracker).Led(0, kLeft).Led(1, kRight);
        ASSERT_TRUE(fed->Receive(p));
        system->UpdateFrame();
    }
    // The labels one frame of overlays draws, in drawing order.
    std::vector<ViewportLabelEntry> Labels(bool hideVirtual = false, bool suppressed = false)
    {
        Frame();  // the picture is sized
        ImGui::NewFrame();
        std::vector<ViewportLabelEntry> labels =
            DrawObjectOverlays(ImGui::GetForegroundDrawList(), viewport, ImVec2(0, 0), false, hideVirtual, suppressed);
        ImGui::Render();
        return labels;
    }
    static std::vector<std::string> Texts(const std::vector<ViewportLabelEntry>& labels)
    {
        std::vector<std::string> texts;
        for (const ViewportLabelEntry& l : labels) texts.push_back(l.text + (l.error ? " (error)" : ""));
        return texts;
    }
    // Green pixels of the window picture across the middle of the segment between two world
    // points (a short column through the midpoint, since the line is 1.5 px wide).
    int GreenAcrossTheMiddle(const glm::vec3& a, const glm::vec3& b)
    {
        vxtest::ImGuiOffscreen target(1200, 1040);
        EXPECT_TRUE(target.Ready());
        for (int frame = 0; frame < 3; ++frame)
        {
            target.NewFrame();
            Frame();
        }
        const vxapp::WindowImage image = target.Draw();
        glm::vec2 at;
        EXPECT_TRUE(viewport.ProjectToScreen((a + b) * 0.5f, at));
        const int x = viewport.screenOrigin.x + int(at.x), y0 = viewport.screenOrigin.y + int(at.y);
        int green = 0;
        for (int y = y0 - 4; y <= y0 + 4; ++y)
        {
            const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
            if (image.rgba[i + 1] > 200 && image.rgba[i] < 80 && image.rgba[i + 2] < 80) ++green;
        }
        return green;
    }

    const glm::vec3 kTracker{0.0f, 1.0f, 0.0f}, kLeft{-1.0f, 1.0f, 0.0f}, kRight{1.0f, 1.0f, 0.0f};
    std::unique_ptr<vxtest::FedRttrpReceiver> fed;
    RTTrPReceiverDeviceNode* receiver = nullptr;
    VXZovAdaruSystemObject* system = nullptr;
    int64_t nowMs = 5000;
    uint32_t packetId = 0;
};
}  // namespace

TEST_F(ViewportTrackerMarksTest, TrackersAndTheirLedsAreNamedOverThePicture)
{
    using Texts_ = std::vector<std::string>;
    struct Case
    {
        const char* what;
        bool connections, hideVirtual, suppressed, changed;
        Texts_ expected;
    };
    const Case cases[] = {
        {"connections on", true, false, false, false, {"Rig (2)", "Rig-0", "Rig-1"}},
        {"connections off: the tracker alone", false, false, false, false, {"Rig (2)"}},
        {"virtual objects hidden", true, true, false, false, {}},
        {"a point pick runs", true, false, true, false, {}},
        {"the collection has just changed", true, false, false, true, {}},
    };
    for (const Case& c : cases)
    {
        system->ShowLEDConnections.SetSilently(c.connections);
        system->Changed = c.changed;
        EXPECT_EQ(Texts(Labels(c.hideVirtual, c.suppressed)), c.expected) << c.what;
    }
    system->Changed = false;
    system->ShowLEDConnections.SetSilently(true);

    // The labels stand at the tracker and at the LEDs, where the system draws them.
    const std::vector<ViewportLabelEntry> labels = Labels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(glm::vec3(labels[0].position[0], labels[0].position[1], labels[0].position[2]), kTracker);
    EXPECT_EQ(glm::vec3(labels[2].position[0], labels[2].position[1], labels[2].position[2]), kRight);

    // Moved with the system: the marks follow its world matrix.
    system->Position.SetSilently({2.0f, 0.0f, 0.0f});
    system->UpdateWorldMatrix();
    EXPECT_EQ(Labels()[0].position[0], 2.0f);
    system->Position.SetSilently({0.0f, 0.0f, 0.0f});
    system->UpdateWorldMatrix();

    // A name the receiver does not know, a second on: the tracker's name turns to the error
    // colour and its LEDs go.
    SimpleFollowerPoint* point = system->BeaconCollection.items[0];
    point->Names.SetText("Gone");
    nowMs += 1001;
    system->UpdateFrame();
    EXPECT_EQ(Texts(Labels()), Texts_{"Gone (0) (error)"});
    point->Names.SetText("Rig");
    Receive();
    EXPECT_EQ(Texts(Labels()), (Texts_{"Rig (2)", "Rig-0", "Rig-1"})) << "data back: named as before";
}

TEST_F(ViewportTrackerMarksTest, TheLedConnectionsAreLinesInThePicture)
{
    Mouse(ImVec2(kWindowWidth + 100.0f, 100.0f), false);
    EXPECT_GT(GreenAcrossTheMiddle(kTracker, kLeft), 0) << "a line from the tracker to LED 0";
    EXPECT_GT(GreenAcrossTheMiddle(kTracker, kRight), 0) << "and to LED 1";
    system->ShowLEDConnections.SetSilently(false);
    EXPECT_EQ(GreenAcrossTheMiddle(kTracker, kLeft), 0) << "no line with the connections off";
}

// Picking hits what the system draws: a ray at an LED gives the LED's own point, one at the
// tracker a point on its pyramid; with the LEDs not shown, the LED ray hits nothing.
TEST_F(ViewportTrackerMarksTest, PickingHitsTheTrackerAndItsLedsAsDrawn)
{
    auto cast = [this](const glm::vec3& at, glm::vec3& out) {
        const StageRay ray(at + glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 0.0f, -1.0f));
        return RaycastViewportActors(ray, {system}, out, true);
    };
    glm::vec3 hit(0.0f);
    ASSERT_TRUE(cast(kRight, hit)) << "the right LED";
    EXPECT_NEAR(glm::distance(hit, kRight), 0.0f, 1e-4f);
    ASSERT_TRUE(cast(kTracker, hit)) << "the tracker";
    EXPECT_LT(glm::distance(hit, kTracker), 0.2f);

    system->ShowLEDs.SetSilently(false);
    EXPECT_FALSE(cast(kLeft, hit)) << "an LED not shown is not hit";
    system->ShowLEDs.SetSilently(true);
}

// A hidden system is passed over by the casts that respect hidden objects, and hit whole by the
// one that does not (a projector's pose picking, which takes the objects it observes whether
// the viewport shows them or not): its trackers and LEDs with it, not its body alone.
TEST_F(ViewportTrackerMarksTest, AHiddenSystemIsPickedWholeByACastThatIgnoresHidden)
{
    system->Hidden.SetSilently(true);
    const struct
    {
        const char* what;
        glm::vec3 at;
        bool respectHidden, hit;
    } cases[] = {
        {"the tracker, hidden respected", kTracker, true, false},
        {"the LED, hidden respected", kRight, true, false},
        {"the tracker, hidden ignored", kTracker, false, true},
        {"the LED, hidden ignored", kRight, false, true},
    };
    for (const auto& c : cases)
    {
        glm::vec3 out(0.0f);
        const StageRay ray(c.at + glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 0.0f, -1.0f));
        EXPECT_EQ(RaycastViewportActors(ray, {system}, out, c.respectHidden), c.hit) << c.what;
        if (c.hit)
        {
            EXPECT_LT(glm::distance(out, c.at), 0.2f) << c.what;
        }
    }
    system->Hidden.SetSilently(false);
}
