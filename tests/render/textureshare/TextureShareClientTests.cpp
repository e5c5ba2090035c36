// The Unreal Engine texture-share clients on the in-process engine, in a real headless GL
// context: frames of both engine generations with their pixels and the two-texel frame markers,
// the "Timecode" text, the farms' resource bookkeeping and its requests, and the markers'
// decoding over plain values.
#include "platform/sdk/textureshare/TextureShareTestSdk.h"
#include "render/RenderTestKit.h"
#include "render/textureshare/FrameMarkers.h"
#include "render/textureshare/TextureShareFarm.h"
#include "render/textureshare/UETextureShare.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vxts::MakeTestFrame;
using vxts::TestFrame;

// A 16 x 8 picture: the top half the colour (10-bit values), the bottom half black, with the
// frame markers of 00:m:s:f and the frame number in its first two texels.
TestFrame ShareTopHalfFrame(int red, int green, int blue, uint32_t frameNumber, uint8_t m, uint8_t s, uint8_t f)
{
    TestFrame frame = MakeTestFrame(16, 8, frameNumber, m, s, f);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (y > 0 || x > 1)
                frame.texels[size_t(y) * 16 + size_t(x)] = y < 4 ? vxts::Texel10(red, green, blue) : vxts::Texel10(0, 0, 0);
    return frame;
}

class TextureShareClientTest : public vxtest::GlTest
{
protected:
    void TearDown() override
    {
        vxts::ReleaseTextureShareFarms();
        sdk.reset();
        vxtest::GlTest::TearDown();
    }
    // Row y counted from the picture's top.
    static std::array<int, 4> TexelAt(const vxts::ShareTexture& t, int x, int y)
    {
        const vxtest::Pixels8 p = vxtest::ReadTexture8(t.id, t.width, t.height);
        return p.At(x, y);  // rows arrive top first: GL row 0 is the picture's top
    }
    std::unique_ptr<vxts::TextureShareTestSdk> sdk = std::make_unique<vxts::TextureShareTestSdk>();
};
}  // namespace

TEST(FrameMarkers, TexelsDecodeToTheirChannelsTopBytes)
{
    struct Case
    {
        int red, green, blue;  // 10-bit channels
        uint8_t r, g, b;
        int32_t frame;
    } cases[] = {
        {12, 4, 4, 3, 1, 1, 3 * 65536 + 256 + 1},
        {1023, 0, 1023, 255, 0, 255, 255 * 65536 + 255},
        {3, 3, 3, 0, 0, 0, 0},  // the two low bits carry nothing
        {0, 1020, 0, 0, 255, 0, 255 * 256},
    };
    for (const Case& c : cases)
    {
        const uint32_t texel = vxts::Texel10(c.red, c.green, c.blue);
        const vxts::MarkerBytes b = vxts::DecodeMarkerTexel(texel);
        EXPECT_EQ(b.red, c.r) << c.red;
        EXPECT_EQ(b.green, c.g) << c.green;
        EXPECT_EQ(b.blue, c.b) << c.blue;
        EXPECT_EQ(vxts::FrameValueOfTexel(texel), c.frame);
    }
    EXPECT_EQ(vxts::MarkerTexel(7, 8, 9), vxts::Texel10(28, 32, 36));
}

TEST(FrameMarkers, TimecodeTextsOfFivePartsOnly)
{
    struct Case
    {
        const char* text;
        bool read;
        uint8_t bytes[4];
        int32_t value;
    } cases[] = {
        {"1:2:3:4:1000", true, {1, 2, 3, 4}, 1000},
        {"0:10:59:23:0x10", true, {0, 10, 59, 23}, 16},
        {"0:0:0:0:4294967295", true, {0, 0, 0, 0}, -1},
        {"1:2:3:4", false, {9, 9, 9, 9}, 7},
        {"1:2:3:4:5:6", false, {9, 9, 9, 9}, 7},
        {"1:2:3:256:5", false, {9, 9, 9, 9}, 7},
        {"a:2:3:4:5", false, {9, 9, 9, 9}, 7},
        {"1:2:3:4:", false, {9, 9, 9, 9}, 7},
        {"1:2:3:4:12x", false, {9, 9, 9, 9}, 7},
        {"1:2:3:4:-5", false, {9, 9, 9, 9}, 7},
        {"1:2:3:4:\n5", false, {9, 9, 9, 9}, 7},
        {"1:2:3:4:\t0x5", false, {9, 9, 9, 9}, 7},
        {"", false, {9, 9, 9, 9}, 7},
        {"::::", false, {9, 9, 9, 9}, 7},
    };
    for (const Case& c : cases)
    {
        uint8_t bytes[4] = {9, 9, 9, 9};
        int32_t value = 7;
        EXPECT_EQ(vxts::ParseTimecodeText(c.text, bytes, value), c.read) << c.text;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], c.bytes[i]) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(TextureShareClientTest, UnrealEngine4FrameArrivesWithItsPixelsMarkersAndViewData)
{
    vxts::CinderUE4TexShare client("VP_0", 2, 3);
    ASSERT_TRUE(client.IsRegistered());
    EXPECT_EQ(sdk->OpenSessions(), std::vector<std::string>{"VP_0"});
    EXPECT_EQ(sdk->lastPolicy.connection, 1);
    EXPECT_EQ(sdk->lastPolicy.frame, 2);
    EXPECT_EQ(sdk->lastPolicy.texture, 3);
    EXPECT_FALSE(client.ReceiveFrame()) << "nothing published yet";
    EXPECT_FALSE(client.HasTexture());

    // Red 12, green 4, blue 4 in the first texel: the bytes 3, 1, 1, kept as [0, blue, green, red].
    sdk->PublishShareTexture("VP_0", "BackBuffer", ShareTopHalfFrame(1023, 512, 0, 70000, 3, 1, 1));
    ASSERT_TRUE(client.ReceiveFrame());
    ASSERT_TRUE(client.HasTexture());
    EXPECT_EQ(client.Texture().width, 16);
    EXPECT_EQ(client.Texture().height, 8);
    const auto top = TexelAt(client.Texture(), 8, 1);
    EXPECT_EQ(top[0], 255);
    EXPECT_NEAR(top[1], 128, 1);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(TexelAt(client.Texture(), 8, 6)[0], 0) << "the bottom half stays at the bottom";
    uint8_t bytes[4] = {};
    int32_t frame = 0;
    ASSERT_TRUE(client.GetFrameMarker(bytes, frame));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 3);
    EXPECT_EQ(frame, 70000);
    uint32_t viewFrame = 0;
    glm::vec3 a(0.0f), b(0.0f);
    float third = -1.0f;
    ASSERT_TRUE(client.GetViewData(viewFrame, a, third, b));
    EXPECT_EQ(viewFrame, 70000u);
    EXPECT_EQ(a, glm::vec3(1, 2, 3));
    EXPECT_EQ(b, glm::vec3(4, 5, 6));
    EXPECT_EQ(third, -1.0f) << "left as it was";
    EXPECT_FALSE(client.GetObjectFrameMarker(bytes, frame)) << "no data timecode with Unreal Engine 4";

    // The next frame of the same size lands in the same texture.
    const unsigned id = client.Texture().id;
    sdk->PublishShareTexture("VP_0", "BackBuffer", ShareTopHalfFrame(0, 0, 1023, 70001, 3, 1, 2));
    ASSERT_TRUE(client.ReceiveFrame());
    EXPECT_EQ(client.Texture().id, id);
    EXPECT_EQ(TexelAt(client.Texture(), 8, 1)[2], 255);
    ASSERT_TRUE(client.GetFrameMarker(bytes, frame));
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(frame, 70001);

    // The engine stops: no frame.
    sdk->SetEngineRunning(false);
    EXPECT_FALSE(client.ReceiveFrame());
}

TEST_F(TextureShareClientTest, UnrealEngine4ClientEndsItsSessionWhenReleased)
{
    {
        vxts::CinderUE4TexShare client("Show", 1, 0);
        ASSERT_TRUE(client.IsRegistered());
        EXPECT_EQ(sdk->OpenSessions().size(), 1u);
    }
    EXPECT_TRUE(sdk->OpenSessions().empty());
}

TEST_F(TextureShareClientTest, NamesThatAreNoTextLeaveTheClientsUnregistered)
{
    const std::string bad = "VP\xC3\x28";
    vxts::CinderUE4TexShare ue4(bad, 1, 0);
    EXPECT_FALSE(ue4.IsRegistered());
    EXPECT_FALSE(ue4.ReceiveFrame());
    vxts::CinderUE5TexShare ue5("Vorexa", bad, 1);
    EXPECT_FALSE(ue5.IsRegistered());
    EXPECT_EQ(vxts::GetTextureShareFarm(1)->ShareCount(), 0u);
}

TEST_F(TextureShareClientTest, UnrealEngine5ResourceArrivesThroughItsFarmWithBothTimecodes)
{
    auto client = std::make_unique<vxts::CinderUE5TexShare>("nDisplay", "VP_1", 0);
    ASSERT_TRUE(client->IsRegistered());
    vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(0);
    ASSERT_NE(farm->Client(), nullptr);
    EXPECT_EQ(farm->Client()->GetObjectName(), "nDisplay");
    // The viewport's resource is asked for by two requests.
    const auto requests = sdk->RequestsOf("nDisplay");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].desc.viewport);
    EXPECT_EQ(requests[0].desc.viewName, "VP_1");
    EXPECT_EQ(requests[0].desc.resourceName, "FinalColor");
    EXPECT_EQ(requests[0].desc.typeCode, 15);

    EXPECT_FALSE(client->ReceiveFrame()) << "no frame synchronised yet";
    TestFrame frame = ShareTopHalfFrame(0, 1023, 0, 42, 3, 1, 1);
    frame.customData = {{"timecode", "1:2:3:4:1000"}};
    sdk->PublishObjectResource("nDisplay", "VP_1", "FinalColor", frame);
    // The first frame registers the resource with GL; from the second the markers are read.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(farm->Client()->UpdateFrame());
        farm->Client()->LockAll();
        ASSERT_TRUE(client->ReceiveFrame());
        farm->Client()->UnlockAll();
    }
    ASSERT_TRUE(client->HasTexture());
    EXPECT_EQ(client->Texture().id, client->GlTextureName());
    EXPECT_EQ(TexelAt(client->Texture(), 8, 1)[1], 255);
    EXPECT_EQ(TexelAt(client->Texture(), 8, 6)[1], 0);
    uint8_t bytes[4] = {};
    int32_t value = 0;
    ASSERT_TRUE(client->GetFrameMarker(bytes, value));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 3) << "[0, red, green, blue] with Unreal Engine 5";
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(value, 42);
    ASSERT_TRUE(client->GetObjectFrameMarker(bytes, value));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(value, 1000);

    sdk->SetEngineRunning(false);
    EXPECT_FALSE(farm->Client()->UpdateFrame());
    EXPECT_FALSE(client->ReceiveFrame()) << "the engine is gone: nothing arrived this frame";
}

// A resource that comes back in another format at the same size is a new resource: its picture
// arrives in the new format rather than the old format's reading of its bits.
TEST_F(TextureShareClientTest, AResourceOfAnotherFormatAtTheSameSizeIsRegisteredAnew)
{
    auto client = std::make_unique<vxts::CinderUE5TexShare>("nDisplay", "VP_1", 0);
    ASSERT_TRUE(client->IsRegistered());
    vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(0);
    ASSERT_NE(farm->Client(), nullptr);
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            ASSERT_TRUE(farm->Client()->UpdateFrame());
            farm->Client()->LockAll();
            ASSERT_TRUE(client->ReceiveFrame());
            farm->Client()->UnlockAll();
        }
    };
    sdk->PublishObjectResource("nDisplay", "VP_1", "FinalColor", ShareTopHalfFrame(0, 1023, 0, 42, 3, 1, 1));
    frames(2);
    ASSERT_EQ(TexelAt(client->Texture(), 8, 1)[1], 255);

    // The same 16 x 8, now eight bits a channel: red on top.
    TestFrame bytes = ShareTopHalfFrame(0, 0, 0, 43, 3, 1, 2);
    bytes.format = vxts::kFormatRgba8;
    for (int y = 0; y < bytes.height; ++y)
        for (int x = 0; x < bytes.width; ++x)
            bytes.texels[size_t(y) * 16 + size_t(x)] = y < 4 ? 0xFF0000FFu : 0xFF000000u;
    sdk->PublishObjectResource("nDisplay", "VP_1", "FinalColor", bytes);
    frames(2);
    const std::array<int, 4> top = TexelAt(client->Texture(), 8, 1);
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[1], 0);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(TexelAt(client->Texture(), 8, 6)[0], 0);
}

TEST_F(TextureShareClientTest, OneResourceNameOncePerFarmAndTheLastShareTakesTheClient)
{
    vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(1);
    auto first = std::make_unique<vxts::CinderUE5TexShare>("Vorexa", "Texture1", 1);
    ASSERT_TRUE(first->IsRegistered());
    {
        vxts::CinderUE5TexShare second("Vorexa", "Texture1", 1);
        EXPECT_FALSE(second.IsRegistered());
    }
    // The refused one took nothing with it.
    EXPECT_EQ(farm->ShareCount(), 1u);
    EXPECT_EQ(sdk->RequestsOf("Vorexa").size(), 2u);
    EXPECT_EQ(sdk->RequestsOf("Vorexa")[0].desc.viewName, "DefaultView");
    EXPECT_EQ(sdk->RequestsOf("Vorexa")[0].desc.resourceName, "Texture1");
    // The other farm is another namespace.
    vxts::CinderUE5TexShare viewport("nDisplay", "Texture1", 0);
    EXPECT_TRUE(viewport.IsRegistered());
    EXPECT_FALSE(vxts::CinderUE5TexShare("Vorexa", "Texture1", 7).IsRegistered()) << "no farm 7";

    first.reset();
    EXPECT_EQ(farm->ShareCount(), 0u);
    EXPECT_EQ(farm->Client(), nullptr) << "the last share took the client";
    EXPECT_TRUE(sdk->RequestsOf("Vorexa").empty());
    auto again = std::make_unique<vxts::CinderUE5TexShare>("Vorexa", "Texture2", 1);
    EXPECT_TRUE(again->IsRegistered());
    EXPECT_NE(farm->Client(), nullptr);
}

TEST_F(TextureShareClientTest, RemovingAResourceDropsItsOwnRequestsAndLeavesTheOthersReceiving)
{
    vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(1);
    // "B" first, then "A": by name "A" comes first, by request order "B" does.
    auto b = std::make_unique<vxts::CinderUE5TexShare>("Show", "B", 1);
    auto a = std::make_unique<vxts::CinderUE5TexShare>("Show", "A", 1);
    ASSERT_TRUE(a->IsRegistered());
    ASSERT_TRUE(b->IsRegistered());
    ASSERT_EQ(sdk->RequestsOf("Show").size(), 4u);
    a.reset();
    const auto left = sdk->RequestsOf("Show");
    ASSERT_EQ(left.size(), 2u);
    for (const vxts::ResourceRequest& r : left) EXPECT_EQ(r.desc.resourceName, "B");

    sdk->PublishObjectResource("Show", "DefaultView", "B", ShareTopHalfFrame(1023, 0, 0, 1, 0, 0, 1));
    sdk->PublishObjectResource("Show", "DefaultView", "A", ShareTopHalfFrame(0, 0, 1023, 1, 0, 0, 1));
    for (int i = 0; i < 2; ++i) farm->Client()->UpdateFrame();
    ASSERT_TRUE(b->ReceiveFrame()) << "B is still asked for";
    EXPECT_EQ(TexelAt(b->Texture(), 8, 1)[0], 255);
    int w = 0, h = 0;
    unsigned name = 0;
    EXPECT_FALSE(farm->Client()->GetResourceTexture("A", w, h, name));
}

TEST_F(TextureShareClientTest, ResourceTypeCodesByName)
{
    using C = vxts::GLTextureShareClient;
    EXPECT_EQ(C::NamedResourceType("SceneColor"), 13);
    EXPECT_EQ(C::NamedResourceType("GBufferF"), 13);
    EXPECT_EQ(C::NamedResourceType("FinalColor"), 13);
    EXPECT_EQ(C::NamedResourceType("Backbuffer"), 23);
    EXPECT_EQ(C::NamedResourceType("Texture1"), 15);
    EXPECT_EQ(C::ViewportResourceType("FrameBackbufferTemp"), 21);
    EXPECT_EQ(C::ViewportResourceType("ViewportMips"), 17);
    EXPECT_EQ(C::ViewportResourceType("ViewportWarpBlend"), 19);
    EXPECT_EQ(C::ViewportResourceType("Backbuffer"), 23);
    EXPECT_EQ(C::ViewportResourceType("FinalColor"), 15);
}

// A farm whose first share finds its Unreal Engine object held elsewhere registers nothing and
// keeps no client: once the object is free, the next share makes a client that holds it.
TEST_F(TextureShareClientTest, AFarmWhoseFirstShareFailedTriesAfreshWithTheNextShare)
{
    vxts::TextureShareFarm* named = vxts::GetTextureShareFarm(1);
    ASSERT_TRUE(named);
    // The nDisplay farm holds the object "nDisplay".
    auto viewport = std::make_unique<vxts::CinderUE5TexShare>("nDisplay", "Viewport", 0);
    ASSERT_TRUE(viewport->IsRegistered());
    {
        vxts::CinderUE5TexShare refused("nDisplay", "Texture1", 1);
        EXPECT_FALSE(refused.IsRegistered());
    }
    EXPECT_EQ(named->ShareCount(), 0u);
    EXPECT_EQ(named->Client(), nullptr) << "the failed try keeps no client";

    viewport.reset();
    auto again = std::make_unique<vxts::CinderUE5TexShare>("nDisplay", "Texture1", 1);
    EXPECT_TRUE(again->IsRegistered());
    EXPECT_EQ(sdk->RequestsOf("nDisplay").size(), 2u);
    sdk->PublishObjectResource("nDisplay", "DefaultView", "Texture1", ShareTopHalfFrame(0, 1023, 0, 1, 0, 0, 1));
    for (int i = 0; i < 2; ++i) named->Client()->UpdateFrame();
    EXPECT_TRUE(again->ReceiveFrame());
}

// A share may be asked for under an empty resource name: releasing it takes that share, not
// the farm's last one, so that a second receiver on the farm goes on receiving and the empty
// name is free again for the next receiver.
TEST_F(TextureShareClientTest, ReleasingAShareOfEmptyNameTakesItsOwnEntryNotTheLast)
{
    vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(1);
    auto unnamed = std::make_unique<vxts::CinderUE5TexShare>("Show", "", 1);
    auto named = std::make_unique<vxts::CinderUE5TexShare>("Show", "B", 1);
    ASSERT_TRUE(unnamed->IsRegistered());
    ASSERT_TRUE(named->IsRegistered());
    unnamed.reset();
    EXPECT_EQ(farm->ShareCount(), 1u);
    const auto left = sdk->RequestsOf("Show");
    ASSERT_EQ(left.size(), 2u);
    for (const vxts::ResourceRequest& r : left) EXPECT_EQ(r.desc.resourceName, "B");
    sdk->PublishObjectResource("Show", "DefaultView", "B", ShareTopHalfFrame(1023, 0, 0, 1, 0, 0, 1));
    for (int i = 0; i < 2; ++i) farm->Client()->UpdateFrame();
    EXPECT_TRUE(named->ReceiveFrame()) << "B is still asked for";
    EXPECT_TRUE(vxts::CinderUE5TexShare("Show", "", 1).IsRegistered()) << "the empty name is free again";
    named.reset();
    EXPECT_EQ(farm->ShareCount(), 0u);
    EXPECT_EQ(farm->Client(), nullptr) << "the last share took the client";
}
