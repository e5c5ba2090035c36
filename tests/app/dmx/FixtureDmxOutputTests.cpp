// A fixture on the stage goes out through the DMX controller as the start-up makes it: the fill
// the DMX registration binds writes the fixture's pixel levels, dimmed by its "Output opacity",
// into the outgoing universes at its start address, and a node's ArtDmx carries them over the
// loopback; a fixture switched off leaves its universe dark.
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "dmx/DmxController.h"
#include "dmx/DmxWire.h"
#include "dmx/FixtureLibrary.h"
#include "app/dmx/DmxRegistration.h"
#include "dmx/DmxTestKit.h"
#include "DmxStartupKit.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VFixture.h"
#include "support/GlObjectWorld.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vxdmx;

namespace
{
class FixtureDmxOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vxtest::OpenGlObjectWorld(gl));
        root = std::make_unique<SceneRoot>();
        SetSceneRoot(root.get());
        ASSERT_NO_FATAL_FAILURE(dmxstartup::StartDmxOnLoopback(registrar, dmx, artNetPort));
    }
    void TearDown() override
    {
        registrar.reset();  // unregisters: the controller and its threads go
        SetSceneRoot(nullptr);
        root.reset();
        ReleaseAllObjects();
        ClearFixtureTemplates();
    }
    // A row of `count` RGB pixels, every one connected in order.
    static const FixtureModel* AddStrip(int count)
    {
        auto model = std::make_unique<FixtureModel>();
        model->templateName = "Strip";
        model->columns = count;
        model->rows = 1;
        for (int i = 0; i < count; ++i)
        {
            FixturePixel p;
            p.connected = true;
            p.id = i;
            p.orderIndex = i;
            p.x = -0.5f + (i + 0.5f) / static_cast<float>(count);
            p.y = 0.0f;
            model->pixels.push_back(p);
            model->dmxOrder.push_back(i);
        }
        const FixtureModel* raw = model.get();
        GetFixtureTemplates().push_back(std::move(model));
        return raw;
    }
    void Frame() { registrar->Run(UpdateRow::Dmx); }
    // The levels of the last ArtDmx of `universe` that arrived while four send passes ended (the
    // first of them may have begun before the frame that filled the universes).
    std::vector<int> Sent(int universe)
    {
        while (!receiver.Receive(0).empty()) {}
        std::vector<int> levels;
        const auto take = [&](const std::vector<uint8_t>& d) {
            const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
            if (r.kind == ReceivedKind::ArtDmx && r.universe == universe)
                levels.assign(r.levels, r.levels + r.levelCount);
        };
        const uint32_t start = dmx->Engine().SequenceCounter();
        const auto passes = [&] { return (dmx->Engine().SequenceCounter() - start) & 0xFF; };
        // A generous bound: a send pass takes a frame period, the wait below at most 20 ms.
        for (int frame = 0; frame < 1500 && passes() < 4; ++frame)
        {
            Frame();
            take(receiver.Receive(20));
        }
        EXPECT_GE(passes(), 4u) << "the send thread stalled";
        for (auto d = receiver.Receive(0); !d.empty(); d = receiver.Receive(0)) take(d);
        return levels;
    }

    vxapp::EglHeadlessContext gl;
    vxtest::ScopedAppFolders folders;
    std::unique_ptr<SceneRoot> root;
    std::unique_ptr<Registrar> registrar;
    DMXController* dmx = nullptr;
    uint16_t artNetPort = dmxtest::FreeUdpPort();
    dmxtest::UdpPeer receiver{artNetPort};
};
}  // namespace

TEST_F(FixtureDmxOutputTest, AStageFixturesPixelsGoOutAtItsAddressDimmedByItsOpacity)
{
    ASSERT_TRUE(receiver.bound);
    auto* fixture = CreateObjectWithNewId<VFixture>(glm::vec3(0.0f), AddStrip(4), glm::vec3(0.0f));
    ASSERT_TRUE(root->AddActor(fixture));
    fixture->StartUniverse.SetSilently(3);
    fixture->StartChannel.SetSilently(5);
    fixture->Opacity.SetSilently(0.5f);
    // White content, as the fixture's edit-colour override paints it.
    fixture->Color.SetSilently(glm::vec3(1.0f));
    fixture->Override.SetSilently(ContentOverride_EditColor);
    fixture->UpdateFrame();  // the pixel layout is built
    fixture->UpdateFrame();  // the content is sampled
    ASSERT_EQ(fixture->ContentState, ContentState_Override);

    DmxNodeRecord node;
    node.name = "Node";
    node.ip = "127.0.0.1";
    node.portUniverses = {3};
    dmx->AppendNode(CreateDmxNodeWrapperWithNewId(node), false);
    dmx->Engine().SendDMX = true;
    Frame();
    ASSERT_TRUE(dmx->Engine().IsSending());

    // Channels 5 to 16: four pixels of three channels, each white x 0.5 = 127.
    std::vector<int> expected(16, 0);
    for (int c = 4; c < 16; ++c) expected[static_cast<size_t>(c)] = 127;
    std::vector<int> levels = Sent(3);
    ASSERT_GE(levels.size(), 17u);
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 16), expected);
    EXPECT_EQ(levels[16], 0) << "nothing past the fixture's last channel";

    fixture->Enabled.SetSilently(false);
    Frame();
    EXPECT_EQ(dmx->Universes().Out(3)[4], 0) << "a fixture switched off is no longer written";
}
