// The DMX by UV node with real GL: a CSV pixel map in a temporary folder, a known texture
// sampled by the real point-sampling program, the bytes each pixel layout packs into a DMX
// output buffer, and the pixels that must not be written (outside the universes, past the end).
#include "devicenodes/dmx/DmxByUvNode.h"

#include "app/dmx/DmxNodeRegistration.h"
#include "core/wiring/Registrar.h"
#include "dmx/DmxController.h"
#include "dmx/DmxTestKit.h"
#include "layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include "core/util/FileDialogService.h"
#include "core/util/JsonWriter.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StringPins.h"
#include "texnodes/TextureTestKit.h"
#include "texnodes/UvPixelMapSampler.h"
#include "core/util/LogCapture.h"
#include "core/util/ProjectPath.h"
#include "support/ObjectRecordText.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/TooltipText.h"
#include "ui/Tooltips.h"

#include <imgui_internal.h>

#include <rapidjson/document.h>

#include <thread>

using namespace texturetest;

namespace
{
constexpr size_t kBufferBytes = size_t(65536) * 512;

class DmxByUvNodeTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        RegisterDmxByUvNodeMaker();
    }
    void TearDown() override
    {
        UnregisterDmxByUvNodeMaker();
        TextureNodeTest::TearDown();
    }
    std::filesystem::path Map(const std::vector<std::array<int, 4>>& rows, char separator = ',')
    {
        std::string text = "u,v,universe,channel\n";
        for (const auto& r : rows)
            text += std::to_string(r[0]) + separator + std::to_string(r[1]) + separator + std::to_string(r[2]) +
                    separator + std::to_string(r[3]) + "\n";
        const std::filesystem::path path = folder / ("map" + std::to_string(++maps) + ".csv");
        vxtest::WriteFile(path, text);
        return path;
    }
    VDMXByUVNode* NodeOn(PictureNode* source, const std::filesystem::path& csv)
    {
        auto* node = Make<VDMXByUVNode>(kDmxByUvNodeType);
        if (!node) return nullptr;
        Wire(source->output, node->inputPin);
        node->csvPathPin->value.SetSilently(csv.string());
        return node;
    }
    // One frame of the node: its refresh, then its run.
    static void Frame(VDMXByUVNode* node)
    {
        node->RefreshStatus();
        Run(node);
    }
    vxtest::TempFolder folder;
    int maps = 0;
};

// A text source for a wired CSV Path.
class StringSourceNode : public VLayerNode
{
public:
    StringSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VStringOutput*>(AddOutput(PinDataType_String, "Text"));
    }
    VStringOutput* output;
};

Rgba Red() { return {1, 0, 0, 1}; }
Rgba Yellow() { return {1, 1, 0, 1}; }
Rgba White() { return {1, 1, 1, 1}; }
} // namespace

TEST_F(DmxByUvNodeTest, ANewNodeHasItsPinsAndSettings)
{
    auto* node = Make<VDMXByUVNode>(kDmxByUvNodeType);
    ASSERT_NE(node, nullptr);
    std::vector<std::string> names;
    for (VNodeInput* pin : node->inputs) names.push_back(pin->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Input", "CSV Path", "Delimiter", "Advanced", "Channel offset",
                                               "Adapt resolution"}));
    EXPECT_TRUE(node->outputs.empty());
    EXPECT_NE(node->InLife, nullptr);
    EXPECT_NE(node->OutLife, nullptr);
    EXPECT_EQ(node->nodeFlags & 0x1012u, 0x1012u);

    // "Channels": cut to the first letters, filled with "R".
    node->customPixelBytes.SetSilently("RGBWAY");
    node->SetCustomByteCount(3);
    EXPECT_EQ(node->customPixelBytes.Value(), "RGB");
    node->SetCustomByteCount(5);
    EXPECT_EQ(node->customPixelBytes.Value(), "RGBRR");
    node->SetCustomByteCount(40);
    EXPECT_EQ(node->customPixelBytes.Value().size(), 16u);

    // The three settings travel in "Data"; a missing key leaves its setting.
    node->pixelType.SetSilently(DmxPixel_RGBW);
    node->pixelMethod.SetSilently(DMXPixelCalcMethod_Average);
    std::string text;
    {
        JsonWriter w(text);
        node->WriteData(w);
    }
    auto* copy = Make<VDMXByUVNode>(kDmxByUvNodeType);
    copy->pixelMethod.SetSilently(DMXPixelCalcMethod_Minimum);
    rapidjson::Document d;
    d.Parse(text.c_str());
    ASSERT_TRUE(d.IsObject()) << text;
    copy->ReadData(d);
    EXPECT_EQ(copy->customPixelBytes.Value(), node->customPixelBytes.Value());
    EXPECT_EQ(copy->pixelType.Value(), DmxPixel_RGBW);
    EXPECT_EQ(copy->pixelMethod.Value(), DMXPixelCalcMethod_Average);
    d.Parse(R"({"pixelType": 4})");
    copy->ReadData(d);
    EXPECT_EQ(copy->pixelType.Value(), DmxPixel_W);
    EXPECT_EQ(copy->pixelMethod.Value(), DMXPixelCalcMethod_Average);
}

// The Delimiter is a drop-down of "Comma", "Semicolon" and "Tab" 120 wide: on a new node, on one
// read back from its own record and on one read from a record that kept the names as the pin's
// own labels.
TEST_F(DmxByUvNodeTest, TheDelimiterIsPickedByNameFromADropDown120Wide)
{
    auto* made = Make<VDMXByUVNode>(kDmxByUvNodeType);
    ASSERT_NE(made, nullptr);
    const std::string text = vxtest::ObjectRecordText(*made);
    const auto readBack = [&](bool ownLabels) -> VDMXByUVNode* {
        rapidjson::Document record;
        record.Parse(text.c_str());
        EXPECT_TRUE(record.IsObject()) << text;
        if (!record.IsObject()) return nullptr;
        if (ownLabels)
        {
            rapidjson::Value& data = record["Inputs"][2]["Data"];
            data["Enumerator"].SetInt(0);
            data["Mode"].SetInt(1);
            rapidjson::Value names(rapidjson::kArrayType);
            for (const char* name : {"Comma", "Semicolon", "Tab"})
                names.PushBack(rapidjson::StringRef(name), record.GetAllocator());
            data["Labels"] = names;
        }
        return dynamic_cast<VDMXByUVNode*>(
            CreateNodeWithId(AllocateObjectId(nullptr), record, kDmxByUvNodeType, nullptr, glm::vec2(0.0f)));
    };
    const struct
    {
        const char* source;
        VDMXByUVNode* node;
    } cases[] = {{"new", made}, {"read back", readBack(false)}, {"own labels", readBack(true)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        ASSERT_NE(c.node, nullptr);
        ASSERT_NE(c.node->delimiterPin, nullptr);
        EXPECT_FLOAT_EQ(c.node->delimiterPin->GetWidgetWidth(), 120.0f);
        EXPECT_STREQ(c.node->delimiterPin->LabelOf(0), "Comma");
        EXPECT_STREQ(c.node->delimiterPin->LabelOf(1), "Semicolon");
        EXPECT_STREQ(c.node->delimiterPin->LabelOf(2), "Tab");
    }
}

// The CSV is read only while a texture is wired, once, and again when the delimiter changes;
// Passthrough drops it.
TEST_F(DmxByUvNodeTest, TheMapIsReadOnlyWithATextureAndAgainWhenTheDelimiterChanges)
{
    PictureNode* source = Source(MakePicture(4, 2, [](int, int) { return Red(); }));
    const std::filesystem::path csv = Map({{0, 0, 1, 1}}, ';');
    auto* node = Make<VDMXByUVNode>(kDmxByUvNodeType);
    node->csvPathPin->value.SetSilently(csv.string());
    for (int i = 0; i < 3; ++i) Frame(node);
    EXPECT_EQ(node->loadCount, 0) << "no texture, no read";
    std::vector<uint8_t> buffer(kBufferBytes);
    std::vector<int32_t> touched;
    node->WriteDmx(buffer, 1.0f, touched);
    EXPECT_TRUE(touched.empty());

    Wire(source->output, node->inputPin);
    for (int i = 0; i < 3; ++i) Frame(node);
    EXPECT_EQ(node->loadCount, 1);
    EXPECT_TRUE(node->Sampler()->points.empty()) << "read with commas: no four-field row";
    node->delimiterPin->value.SetSilently(1);
    for (int i = 0; i < 3; ++i) Frame(node);
    EXPECT_EQ(node->loadCount, 2);
    ASSERT_TRUE(node->Sampler()->loaded);
    ASSERT_EQ(node->Sampler()->points.size(), 1u);

    node->Passthrough.SetSilently(true);
    Frame(node);
    EXPECT_EQ(node->Sampler(), nullptr);
}

// A known texture at six pixels, packed in every layout: bytes run on from channel 512 into the
// next universe; a universe outside 0..65535 is dropped and the buffer's end cuts a pixel (both
// would write past a buffer of 65,536 universes); address 0 writes nothing; a pixel outside the
// texture writes zeros.
TEST_F(DmxByUvNodeTest, EachLayoutPacksTheSampledColoursAndNothingLandsOutsideTheBuffer)
{
    const Picture picture = MakePicture(4, 2, [](int x, int y) {
        if (y == 0 && x == 0) return Red();
        if (y == 0 && x == 1) return Yellow();
        return White();
    });
    PictureNode* source = Source(picture);
    VDMXByUVNode* node = NodeOn(source, Map({{0, 0, 1, 1},
                                             {1, 0, 1, 511},
                                             {0, 1, 70000, 1},
                                             {1, 1, 65535, 511},
                                             {2, 0, 0, 0},
                                             {5, 0, 3, 1}}));
    ASSERT_NE(node, nullptr);
    Frame(node);
    Frame(node);
    ASSERT_TRUE(node->Sampler() && node->Sampler()->loaded);
    EXPECT_EQ(node->Sampler()->invalidUvCount, 1);

    struct Row
    {
        int32_t type, method;
        const char* custom;
        std::vector<int> red, yellow;  // the bytes of the pixels at 1/1 and 1/511
    } rows[] = {
        {DmxPixel_RGB, 0, "", {255, 0, 0}, {255, 255, 0}},
        {DmxPixel_RGBW, DMXPixelCalcMethod_Average, "", {255, 0, 0, 84}, {255, 255, 0, 169}},
        {DmxPixel_RGBW, DMXPixelCalcMethod_Luminance, "", {255, 0, 0, 54}, {255, 255, 0, 236}},
        {DmxPixel_BGR, 0, "", {0, 0, 255}, {0, 255, 255}},
        {DmxPixel_BGRW, DMXPixelCalcMethod_Minimum, "", {0, 0, 255, 0}, {0, 255, 255, 0}},
        {DmxPixel_W, DMXPixelCalcMethod_Maximum, "", {255}, {255}},
        {DmxPixel_Custom, 0, "RGBWAY", {255, 0, 0, 0, 0, 76}, {255, 255, 0, 0, 255, 225}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type * 10 + row.method);
        node->pixelType.SetSilently(row.type);
        node->pixelMethod.SetSilently(row.method);
        node->customPixelBytes.SetSilently(row.custom);
        // The buffer the node is given, then room after it that must stay untouched.
        std::vector<uint8_t> memory(size_t(80000) * 512, 0);
        std::vector<int32_t> touched;
        node->WriteDmx(std::span<uint8_t>(memory.data(), kBufferBytes), 1.0f, touched);
        const auto at = [&](int universe, int channel) { return int(memory[size_t(universe) * 512 + size_t(channel) - 1]); };
        for (size_t k = 0; k < row.red.size(); ++k) EXPECT_EQ(at(1, 1 + int(k)), row.red[k]) << k;
        for (size_t k = 0; k < row.yellow.size(); ++k) EXPECT_EQ(at(1, 511 + int(k)), row.yellow[k]) << k;
        EXPECT_EQ(at(65535, 511), 255);
        EXPECT_EQ(std::count(memory.begin() + std::ptrdiff_t(kBufferBytes), memory.end(), 0),
                  std::ptrdiff_t(memory.size() - kBufferBytes))
            << "written past the last universe";
        EXPECT_EQ(at(3, 1), 0);
        // Universe 0 holds the pixel at address 0; universe 2 only gets the bytes past 512.
        const std::vector<int32_t> expected =
            row.yellow.size() > 2 ? std::vector<int32_t>{0, 1, 2, 3, 65535} : std::vector<int32_t>{0, 1, 3, 65535};
        EXPECT_EQ(touched, expected);
    }

    // The master fade scales every byte.
    node->pixelType.SetSilently(DmxPixel_RGB);
    std::vector<uint8_t> buffer(kBufferBytes);
    std::vector<int32_t> touched;
    node->WriteDmx(buffer, 0.0f, touched);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), std::ptrdiff_t(buffer.size()));
}

// A row at channel 512 is held as channel 0 of the next universe: its first byte still lands on
// channel 512 of its own universe, and that universe is reported with the next one, so the frame
// after the node stops clears all three bytes and none is left lit.
TEST_F(DmxByUvNodeTest, APixelOnTheLastChannelReportsEveryUniverseItsBytesReach)
{
    PictureNode* source = Source(MakePicture(2, 1, [](int, int) { return White(); }));
    VDMXByUVNode* node = NodeOn(source, Map({{0, 0, 1, 512}, {1, 0, 4, 512}}));
    ASSERT_NE(node, nullptr);
    Frame(node);
    Frame(node);
    ASSERT_TRUE(node->Sampler() && node->Sampler()->loaded);
    ASSERT_EQ(node->Sampler()->points[0].universe, 2);
    ASSERT_EQ(node->Sampler()->points[0].channel, 0);

    std::vector<uint8_t> buffer(kBufferBytes, 0);
    std::vector<int32_t> touched;
    // The first write after a load also reports the universes the file named; the second is
    // every later frame's.
    node->WriteDmx(buffer, 1.0f, touched);
    touched.clear();
    node->WriteDmx(buffer, 1.0f, touched);
    const auto at = [&](int universe, int channel) { return int(buffer[size_t(universe) * 512 + size_t(channel) - 1]); };
    EXPECT_EQ(at(1, 512), 255);
    EXPECT_EQ(at(2, 1), 255);
    EXPECT_EQ(at(2, 2), 255);
    EXPECT_EQ(at(4, 512), 255);
    EXPECT_EQ(at(5, 2), 255);
    EXPECT_EQ(touched, (std::vector<int32_t>{1, 2, 4, 5}));
}

// A float texture holds colours above 1 and below 0: they are taken as 1 and 0, not wrapped.
TEST_F(DmxByUvNodeTest, OverRangeColoursOfAFloatTextureAreClamped)
{
    NodeTextureRef texture = NodeTexture::Create(2, 1, GL_RGBA32F);
    ASSERT_TRUE(texture);
    const float texels[] = {1.5f, -0.5f, 0.25f, 1.0f, 1.01f, 2.0f, -3.0f, 1.0f};
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_FLOAT, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    auto* source = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
    source->output->SetValue(texture);
    VDMXByUVNode* node = NodeOn(source, Map({{0, 0, 1, 1}, {1, 0, 1, 4}}));
    Frame(node);
    Frame(node);
    ASSERT_TRUE(node->Sampler() && node->Sampler()->loaded);
    std::vector<uint8_t> buffer(kBufferBytes);
    std::vector<int32_t> touched;
    node->WriteDmx(buffer, 1.0f, touched);
    const uint8_t* u1 = buffer.data() + 512;
    EXPECT_EQ((std::vector<int>{u1[0], u1[1], u1[2], u1[3], u1[4], u1[5]}), (std::vector<int>{255, 0, 63, 255, 255, 0}));
}

// A map whose stored path is gone but which travelled with the project into its assets'
// "others" folder is taken from there when the node is read.
TEST_F(DmxByUvNodeTest, AMissingMapIsFoundInTheProjectsOthersFolderWhenRead)
{
    vxtest::LogCapture log;  // also clears the project path afterwards
    SetCurrentProjectPath(folder / "show" / "show.vx");
    std::filesystem::create_directories(folder / "show" / "assets" / "others");
    vxtest::WriteFile(folder / "show" / "assets" / "others" / "pixels.csv", "u,v,universe,channel\n0,0,1,1\n");
    auto* node = Make<VDMXByUVNode>(kDmxByUvNodeType);
    node->csvPathPin->value.SetSilently((folder / "elsewhere" / "pixels.csv").string());
    rapidjson::Document d;
    d.Parse("{}");
    node->ReadData(d);
    EXPECT_EQ(node->csvPathPin->GetValue(), (folder / "show" / "assets" / "others" / "pixels.csv").string());
    EXPECT_EQ(node->GetReferencedFiles(), (std::vector<std::string>{node->csvPathPin->GetValue()}));

    // A path with nothing there and no copy stays as it is.
    node->csvPathPin->value.SetSilently((folder / "elsewhere" / "other.csv").string());
    node->ReadData(d);
    EXPECT_EQ(node->csvPathPin->GetValue(), (folder / "elsewhere" / "other.csv").string());
    EXPECT_TRUE(node->GetReferencedFiles().empty());
}

// A project from a Windows machine stores its map as a Windows path; the map travelled with the
// project. Where it lies in the project's "_Other" folder the node reads it from there, as the
// sampler finds it; where it lies in the assets' "others" folder reading the node points the
// path there.
TEST_F(DmxByUvNodeTest, AMapStoredAsAWindowsPathIsFoundInTheProjectByItsName)
{
    vxtest::LogCapture log;  // also clears the project path afterwards
    SetCurrentProjectPath(folder / "show" / "show.vx");
    std::filesystem::create_directories(folder / "show" / "_Other");
    vxtest::WriteFile(folder / "show" / "_Other" / "pixels.csv", "u,v,universe,channel\n0,0,1,1\n");
    PictureNode* source = Source(MakePicture(2, 2, [](int, int) { return Red(); }));
    VDMXByUVNode* node = NodeOn(source, "C:\\Shows\\Pixel maps\\pixels.csv");
    ASSERT_NE(node, nullptr);
    Frame(node);
    Frame(node);
    ASSERT_TRUE(node->Sampler() && node->Sampler()->loaded) << "the map in the project was not read";
    std::vector<uint8_t> buffer(kBufferBytes);
    std::vector<int32_t> touched;
    node->WriteDmx(buffer, 1.0f, touched);
    EXPECT_EQ(buffer[512], 255);

    std::filesystem::create_directories(folder / "show" / "assets" / "others");
    vxtest::WriteFile(folder / "show" / "assets" / "others" / "moved.csv", "u,v,universe,channel\n0,0,1,1\n");
    node->csvPathPin->value.SetSilently("C:\\Shows\\moved.csv");
    rapidjson::Document d;
    d.Parse("{}");
    node->ReadData(d);
    EXPECT_EQ(node->csvPathPin->GetValue(), (folder / "show" / "assets" / "others" / "moved.csv").string());
}

// The settings in real Dear ImGui frames with synthetic clicks on the step buttons of
// "Channels": the letters of the custom layout grow with "R" and shrink from the end.
TEST_F(DmxByUvNodeTest, TheChannelsStepButtonsGrowAndCutTheCustomLetters)
{
    auto* node = Make<VDMXByUVNode>(kDmxByUvNodeType);
    node->pixelType.SetSilently(DmxPixel_Custom);
    node->customPixelBytes.SetSilently("GBW");
    HeadlessImGui imgui;
    ImVec2 row{0, 0};
    float width = 0.0f;
    const auto settings = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            const ImVec2 top = ImGui::GetCursorScreenPos();
            width = ImGui::CalcItemWidth();
            // "Browse", "Pixel type", then "Channels".
            row = ImVec2(top.x, top.y + 2.0f * ImGui::GetFrameHeightWithSpacing() + ImGui::GetFrameHeight() * 0.5f);
            node->DrawSettings();
            ImGui::End();
        });
    };
    const auto click = [&](bool plus) {
        settings();
        const float button = ImGui::GetFrameHeight();
        const float x = row.x + width - button * 0.5f - (plus ? 0.0f : button + ImGui::GetStyle().ItemInnerSpacing.x);
        for (bool down : {false, true, false, false})
        {
            imgui.Mouse(ImVec2(x, row.y), down);
            settings();
        }
    };
    click(true);
    EXPECT_EQ(node->customPixelBytes.Value(), "GBWR");
    click(true);
    EXPECT_EQ(node->customPixelBytes.Value(), "GBWRR");
    click(false);
    click(false);
    click(false);
    EXPECT_EQ(node->customPixelBytes.Value(), "GB");
}

// The white method's list: each entry shows its name, and resting on it brings, after the
// tooltip delay and not before, the name as the tooltip's title with the description below.
TEST_F(DmxByUvNodeTest, EachWhiteMethodIsListedByNameAndExplainedAfterTheDelay)
{
    auto* node = Make<VDMXByUVNode>(kDmxByUvNodeType);
    node->pixelType.SetSilently(DmxPixel_RGBW);
    HeadlessImGui imgui;
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    ImGuiWindow* settingsWindow = nullptr;
    const auto frame = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            settingsWindow = ImGui::GetCurrentWindow();
            node->DrawSettings();
            ImGui::End();
        });
    };
    // Moves the pointer down the middle of the window until the item is hovered.
    const auto hover = [&](ImGuiWindow* window, ImGuiID id) {
        const ImRect rect = window->Rect();
        for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
        {
            imgui.Mouse(ImVec2(rect.Min.x + 40.0f, y), false);
            frame();
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    };
    frame();
    ASSERT_TRUE(hover(settingsWindow, ImHashStr("Method", 0, settingsWindow->ID)));
    imgui.Mouse(ImGui::GetIO().MousePos, true);
    frame();
    imgui.Mouse(ImGui::GetIO().MousePos, false);
    frame();
    frame();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    for (const DMXPixelCalcMethodInfo& m : DMXPixelCalcMethodTable)
    {
        ASSERT_TRUE(hover(list, ImHashStr(m.name, 0, list->ID))) << m.name;
        frame();
        EXPECT_EQ(LastTooltipText(), "") << m.name;
        now += kTooltipDelayNs;
        frame();
        frame();  // a tooltip takes its size in the frame after it opens
        EXPECT_EQ(LastTooltipText(), std::string(m.name) + "\n" + m.description);
    }
    SetTooltipClock(nullptr);
}

// The node body warns of pixels the map puts outside the picture or below universe 1, in one
// line of counts, and says nothing when every pixel is sound.
TEST_F(DmxByUvNodeTest, TheNodeBodyCountsThePixelsOutsideThePictureAndBelowTheFirstUniverse)
{
    PictureNode* source = Source(MakePicture(4, 2, [](int, int) { return White(); }));
    struct Case
    {
        std::vector<std::array<int, 4>> rows;
        std::string shown;
    };
    const Case cases[] = {
        {{{0, 0, 1, 1}, {3, 1, 2, 7}}, ""},
        {{{9, 0, 1, 1}, {0, 0, 1, 4}}, "Invalid UVs: 1"},
        {{{0, 0, 0, 5}, {1, 0, 0, 7}, {2, 1, 1, 1}}, "Invalid Addresses: 2"},
        {{{9, 0, 0, 5}, {0, 0, 1, 1}}, "Invalid UVs: 1\nInvalid Addresses: 1"},
    };
    HeadlessImGui imgui;
    for (const Case& c : cases)
    {
        VDMXByUVNode* node = NodeOn(source, Map(c.rows));
        ASSERT_NE(node, nullptr);
        Frame(node);
        Frame(node);
        ASSERT_TRUE(node->Sampler() && node->Sampler()->loaded);
        std::string text;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("Node");
            text = TextDrawnBy([&] { node->DrawNodeUi(); });
            ImGui::End();
        });
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.erase(text.begin());
        EXPECT_EQ(text, c.shown);
    }
}

// "Browse" in the settings asks for a CSV file and the answer becomes the CSV Path; with the CSV
// Path wired from elsewhere the button is off and asks nothing.
TEST_F(DmxByUvNodeTest, BrowseAsksForACsvFileAndItsAnswerBecomesThePath)
{
    auto* node = Make<VDMXByUVNode>(kDmxByUvNodeType);
    ASSERT_NE(node, nullptr);
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    const std::filesystem::path chosen = Map({{0, 0, 1, 1}});
    HeadlessImGui imgui;
    ImVec2 button{0, 0};
    const auto settings = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            const ImVec2 top = ImGui::GetCursorScreenPos();
            button = ImVec2(top.x + 8.0f, top.y + ImGui::GetFrameHeight() * 0.5f);
            node->DrawSettings();
            ImGui::End();
        });
    };
    const auto click = [&] {
        settings();
        for (bool down : {false, true, false})
        {
            imgui.Mouse(button, down);
            settings();
        }
    };
    service.PushAnswer({chosen});
    click();
    for (int i = 0; i < 20000 && GetAsyncFileDialog().state.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CollectFileDialogResult();
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].filters, (std::vector<std::string>{"csv"}));
    EXPECT_EQ(node->csvPathPin->GetValue(), chosen.string());

    // Wired: the button asks nothing.
    auto* text = CreateObjectWithNewId<StringSourceNode>(glm::vec2(0.0f));
    Wire(text->output, node->csvPathPin);
    click();
    EXPECT_FALSE(service.WaitForCalls(2, std::chrono::milliseconds(200)));
    EXPECT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(std::string(*node->csvPathPin->value.ValuePtr()), chosen.string());  // its own value kept
    SetFileDialogService(nullptr);
}

// The Channel offset holds for the map the node reads next: after a new path or delimiter the
// pixels keep going to the file's addresses plus the offset, as the pin still says.
TEST_F(DmxByUvNodeTest, TheChannelOffsetStillHoldsAfterTheMapIsReadAgain)
{
    PictureNode* source = Source(MakePicture(4, 2, [](int, int) { return Red(); }));
    const std::filesystem::path first = Map({{0, 0, 1, 1}});
    const std::filesystem::path second = Map({{0, 0, 2, 1}}, ';');
    VDMXByUVNode* node = NodeOn(source, first);
    ASSERT_NE(node, nullptr);
    node->channelOffsetPin->value.SetSilently(10);
    for (int i = 0; i < 2; ++i) Frame(node);
    ASSERT_EQ(node->Sampler()->points.size(), 1u);
    EXPECT_EQ(node->Sampler()->points[0].universe, 1);
    EXPECT_EQ(node->Sampler()->points[0].channel, 11);

    struct Step
    {
        const char* what;
        std::filesystem::path csv;
        int32_t delimiter;
        int32_t universe;
    };
    const Step steps[] = {{"a new path", second, 1, 2}, {"a new delimiter", first, 0, 1}};
    for (const Step& step : steps)
    {
        const int loads = node->loadCount;
        node->csvPathPin->value.SetSilently(step.csv.string());
        node->delimiterPin->value.SetSilently(step.delimiter);
        for (int i = 0; i < 2; ++i) Frame(node);
        ASSERT_EQ(node->loadCount, loads + 1) << step.what;
        ASSERT_EQ(node->Sampler()->points.size(), 1u) << step.what;
        EXPECT_EQ(node->Sampler()->points[0].universe, step.universe) << step.what;
        EXPECT_EQ(node->Sampler()->points[0].channel, 11) << step.what;
        std::vector<uint8_t> buffer(kBufferBytes);
        std::vector<int32_t> touched;
        node->WriteDmx(buffer, 1.0f, touched);
        const size_t at = size_t(step.universe) * 512 + 10;
        EXPECT_EQ(buffer[at], 255) << step.what << ": red at the offset channel";
        EXPECT_EQ(buffer[at - 10], 0) << step.what << ": nothing at the file's own channel";
    }
}

namespace
{
// The node's settings panel in real frames, picked from with the pointer.
class DmxByUvSettingsTest : public uitest::PanelHarness<DmxByUvNodeTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 400), [this] {
            if (node) node->DrawSettings();
        });
    }
    // Opens the combo at (x, y) and picks the last entry of its list.
    void PickLastEntry(float x, float y)
    {
        Click(x, y);
        const auto entries = PopupEntriesDown(x, y, 400.0f);
        ASSERT_FALSE(entries.empty()) << "no list opened at " << y;
        Click(x, entries.back().second + 1.0f);
    }
    HeadlessImGui imgui;
    VDMXByUVNode* node = nullptr;
};
}  // namespace

// The pixel layout and each CUSTOM letter are picked from their lists, each pick one undo step.
TEST_F(DmxByUvSettingsTest, PixelTypeAndCustomLettersArePickedFromTheirListsAndUndone)
{
    node = Make<VDMXByUVNode>(kDmxByUvNodeType);
    ASSERT_NE(node, nullptr);
    const float type = FindItem("Pixel type", ImVec2(400, 400), 20.0f, 200.0f);
    ASSERT_GE(type, 0.0f);
    undo->ClearHistory();
    PickLastEntry(20.0f, type);
    EXPECT_EQ(node->pixelType.Value(), DmxPixel_Custom);
    EXPECT_EQ(undo->History().size(), 1u);

    // The letters' row is the one under "Channels"; the first letter's combo is at its left.
    const float channels = FindItem("Channels", ImVec2(400, 400), 20.0f, 200.0f);
    ASSERT_GE(channels, 0.0f);
    PickLastEntry(16.0f, channels + ImGui::GetFrameHeightWithSpacing());
    EXPECT_EQ(node->customPixelBytes.Value(), "YGB");
    EXPECT_EQ(undo->History().size(), 2u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->customPixelBytes.Value(), "RGB");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->pixelType.Value(), DmxPixel_RGB);
}

namespace
{
// The node on a layer of a real timeline, written by the DMX controller's own step through the
// fill the DMX registration binds.
class DmxByUvStepTest : public DmxByUvNodeTest
{
protected:
    void SetUp() override
    {
        DmxByUvNodeTest::SetUp();
        manager = CreateTimelineManager();
        dmx = std::make_unique<vxdmx::DMXController>();
        vxdmx::SetDmxController(dmx.get());
        dmx->Network().receiverIp = "127.0.0.1";
        dmx->Engine().localMachineName = [] { return std::string("rig"); };
        dmx->Engine().SetEndpoints(dmxtest::FreeUdpPort(), dmxtest::FreeUdpPort(), "127.0.0.1");
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Dmx, RegisterDmxNodeLinks, UnregisterDmxNodeLinks);
        registrar->Run(ControllerRow::DmxController);
    }
    void TearDown() override
    {
        dmx->Reset(false);
        registrar.reset();
        vxdmx::SetDmxController(nullptr);
        dmx.reset();
        for (VXTimelineGroup* group : manager->Groups.Items())
            for (VXTimeline* timeline : group->Timelines.Items()) timeline->Layers.items.clear();
        manager->RemoveAllGroups();
        DestroyTimelineManager();
        if (layer) RemoveObject(layer);
        DmxByUvNodeTest::TearDown();
    }
    // A playing timeline with one layer of 10 s whose local time is 1 s, holding the node.
    VDMXByUVNode* NodeOnLayer(PictureNode* source, const std::filesystem::path& csv)
    {
        VXTimelineGroup* group = manager->MakeGroup(std::string());
        timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
        group->Timelines.items.push_back(timeline);
        manager->Groups.items.push_back(group);
        layer = CreateObject<VLayer>(AllocateObjectId(), timeline, 0.0f, 10.0f, 0.0f);
        timeline->Layers.items.push_back(layer);
        timeline->PlayState = TimelinePlay_Play;
        layer->localTime = 1.0;
        VDMXByUVNode* node = NodeOn(source, csv);
        if (node) layer->nodes.push_back(node);
        return node;
    }
    const uint8_t* Universe(int u) { return dmx->Universes().Out(u); }

    TimelineManager* manager = nullptr;
    std::unique_ptr<vxdmx::DMXController> dmx;
    std::unique_ptr<Registrar> registrar;
    VXTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
};
}  // namespace

// While sending runs, the step writes the pixels of a node on an active layer of a playing
// timeline; a stopped timeline or a layer outside its time writes none, so the next step clears
// what the node wrote; a Set DMX write on the same channel is applied after the pixels and wins.
TEST_F(DmxByUvStepTest, TheDmxStepWritesThePixelsOfActiveLayersOfRunningTimelines)
{
    PictureNode* source = Source(MakePicture(2, 1, [](int x, int) { return x == 0 ? Red() : White(); }));
    VDMXByUVNode* node = NodeOnLayer(source, Map({{0, 0, 1, 1}, {1, 0, 2, 10}}));
    ASSERT_NE(node, nullptr);
    Frame(node);
    Frame(node);
    ASSERT_TRUE(node->Sampler() && node->Sampler()->loaded);
    dmx->Engine().SendDMX = true;
    dmx->Update();  // starts the sending
    ASSERT_TRUE(dmx->Engine().IsSending());

    struct Step
    {
        const char* what;
        int32_t playState;
        double localTime;
        std::array<int, 4> bytes;  // universe 1 channels 1 to 3, universe 2 channel 10
    };
    const Step steps[] = {
        {"playing", TimelinePlay_Play, 1.0, {255, 0, 0, 255}},
        {"stopped", TimelinePlay_Stop, 1.0, {0, 0, 0, 0}},
        {"playing again", TimelinePlay_Play, 1.0, {255, 0, 0, 255}},
        {"the layer's time is over", TimelinePlay_Play, 12.0, {0, 0, 0, 0}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        timeline->PlayState = s.playState;
        layer->localTime = s.localTime;
        dmx->Update();
        dmx->Update();
        EXPECT_EQ((std::array<int, 4>{Universe(1)[0], Universe(1)[1], Universe(1)[2], Universe(2)[9]}), s.bytes);
    }

    timeline->PlayState = TimelinePlay_Play;
    layer->localTime = 1.0;
    dmx->QueueWrite(1, 0, 7);
    dmx->Update();
    EXPECT_EQ(Universe(1)[0], 7);
    dmx->Update();
    EXPECT_EQ(Universe(1)[0], 255);
}
