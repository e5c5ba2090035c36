// The DMX personality sheet of a real layer, written with libharu and read back with
// poppler's pdftotext and pdfinfo: the info block, the addresses and the rows, the page breaks
// with their repeated header and page numbers, and a library failure.
#include "dmx/export/GdtfSnapshot.h"
#include "dmx/export/PersonalityPdf.h"

#include "layers/LayerTestKit.h"
#include "variables/VColorVariable.h"
#include "variables/VResolutionVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVectorVariables.h"
#include "variables/VXTransformVariable.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace layertest;

namespace
{
class PersonalityPdfTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 0.0f, 10.0f);
        layer->Name.SetText("Stage Left");
        layer->CreateNewLayerVariables();
        for (VVariableSubList* g : layer->variables->GroupList())
            for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
        custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
    }
    VVariable* Add(int32_t type, const char* name, int encoding = 0)
    {
        VVariable* v = layer->variables->AddVariableOfType(custom, type);
        v->Name.SetText(name);
        v->VarSize.SetSilently(encoding);
        v->IncludeInDMX.SetSilently(true);
        return v;
    }
    // Writes the sheet through the worker's body; its text laid out as on the page.
    std::string Export(int32_t expectedState = 2, const std::string& project = "Gala")
    {
        std::atomic<int32_t> state{1};
        RunPersonalityPdfExport(SnapshotLayerDmx(*layer, "Show"), project, state);
        EXPECT_EQ(state.load(), expectedState);
        return vxtest::CommandOutput("pdftotext -layout '" + PersonalityPdfPath().string() + "' -");
    }
    int Pages()
    {
        const std::string info = vxtest::CommandOutput("pdfinfo '" + PersonalityPdfPath().string() + "' | sed -n 's/^Pages: *//p'");
        return info.empty() ? 0 : std::stoi(info);
    }

    vxtest::ScopedAppFolders folders;
    TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VVariableSubList* custom = nullptr;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

// A Vec3 of 16-bit components from universe 3 channel 510: one row per component at (3, 510),
// (3, 512), (4, 2); the end address is the first channel after it, universe 4 channel 4.
TEST_F(PersonalityPdfTest, TheSheetListsTheComponentsWithTheirAddresses)
{
    layer->SetDmxAddress(3, 510);
    Add(VariableType_Vec3, "Spot", 1);
    Add(VariableType_Float, "Level");
    const std::string text = Export();
    for (const char* part : {"Layer DMX Personality", "Layer name:", "Stage Left", "Project name:", "Gala",
                             "Start address:", "Universe 3,", "Channel 510", "End address:", "Universe 4,", "Channel 5",
                             "Name", "Type", "Uni", "Bits", "Custom", "Spot", "Floa", "Level", "Stage Left DMX Personality",
                             "1/1"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    // The rows, read as the table shows them: type, universe, channel, bits, channels.
    for (const char* row : {"Vec3 +3 +510 +16 +2", "Vec3 +3 +512 +16 +2", "Vec3 +4 +2 +16 +2", "Floa +4 +4 +8 +1"})
        EXPECT_NE(vxtest::CommandOutput("pdftotext -layout '" + PersonalityPdfPath().string() + "' - | grep -E '" + row + "'"),
                  "")
            << row << "\n" << text;
    EXPECT_EQ(Pages(), 1);
}

// A Camera properties variable is read from DMX as eleven components of its width, whatever
// curves it keeps: the sheet gives it eleven rows, one channel on from the last, and the
// variable after it starts where the program reads it (universe 1 channel 12).
TEST_F(PersonalityPdfTest, ACameraVariablesRowsTakeTheChannelsItIsReadFrom)
{
    layer->SetDmxAddress(1, 1);
    Add(VariableType_CameraProperties, "Cam");
    Add(VariableType_Float, "Level");
    const std::string text = Export();
    const std::string rows = vxtest::CommandOutput("pdftotext -layout '" + PersonalityPdfPath().string() +
                                                   "' - | grep -cE ' +1 +([1-9]|1[01]) +8 +1 *'");
    EXPECT_EQ(vxtest::CommandOutput("pdftotext -layout '" + PersonalityPdfPath().string() + "' - | grep -E 'Floa +1 +12 +8 +1'")
                  .empty(),
              false)
        << text;
    EXPECT_EQ(rows, "11") << text;
}

// Variables that take no DMX channel (a Timecode, an array, a texture, an OpenCV picture, an
// object reference) are in DMX by default, but the layer numbers no channel for them: the sheet
// lists none of them, a group holding only such variables gets no row, and the variable after
// them is at the channel the program reads it from, with the end address right after it.
TEST_F(PersonalityPdfTest, VariablesWithoutChannelsAreLeftOffAndTakeNoAddress)
{
    layer->SetDmxAddress(2, 1);
    Add(VariableType_Float, "Before");
    Add(VariableType_Timecode, "Clock");
    Add(VariableType_Vec2Array, "Path");
    for (const int32_t type : {VariableType_Texture, VariableType_OpenCV, VariableType_Vec3Array,
                               VariableType_TransformArray, VariableType_VXObject})
        Add(type, "Nochannel");
    VVariable* after = Add(VariableType_Float, "After");
    VVariableSubList* spare = layer->variables->CreateSubList("Spare");
    VVariable* frames = layer->variables->AddVariableOfType(spare, VariableType_Timecode);
    frames->IncludeInDMX.SetSilently(true);
    int32_t address = 0;
    layer->variables->AssignDmxOffsets(address);
    ASSERT_EQ(after->VarOffset, 1);
    const std::string text = Export();
    const std::string file = PersonalityPdfPath().string();
    EXPECT_FALSE(Has(text, "Clock")) << text;
    EXPECT_FALSE(Has(text, "Path")) << text;
    EXPECT_FALSE(Has(text, "Nochannel")) << text;
    EXPECT_FALSE(Has(text, "Spare")) << text;
    for (const char* row : {"Before +Floa +2 +1 +8 +1", "After +Floa +2 +2 +8 +1"})
        EXPECT_NE(vxtest::CommandOutput("pdftotext -layout '" + file + "' - | grep -E '" + row + "'"), "") << row << "\n" << text;
    // End address: universe 2 channel 3.
    EXPECT_NE(vxtest::CommandOutput("pdftotext -layout '" + file + "' - | grep -E 'End address: +Universe 2, +Channel 3'"), "")
        << text;
}

// Without an address both addresses read "Not set" and the rows count from universe 1
// channel 1; a group whose variables are all outside DMX gets no row.
TEST_F(PersonalityPdfTest, ALayerWithoutAnAddressIsListedFromTheFirstChannel)
{
    VVariableSubList* other = layer->variables->CreateSubList("Spare");
    VVariable* hidden = layer->variables->AddVariableOfType(other, VariableType_Float);
    hidden->IncludeInDMX.SetSilently(false);
    Add(VariableType_Float, "Level");
    const std::string text = Export();
    EXPECT_EQ(vxtest::CountOf(text, "Not set"), 2u) << text;
    EXPECT_NE(vxtest::CommandOutput("pdftotext -layout '" + PersonalityPdfPath().string() + "' - | grep -E 'Floa +1 +1 +8 +1'"),
              "")
        << text;
    EXPECT_FALSE(Has(text, "Spare")) << text;
}

// Rows past the bottom limit go on to a new page with the header row again; every page
// carries its number over the page count.
TEST_F(PersonalityPdfTest, LongPersonalitiesBreakOntoNumberedPages)
{
    layer->SetDmxAddress(1, 1);
    for (int i = 0; i < 60; ++i) Add(VariableType_Float, ("Dimmer " + std::to_string(i)).c_str());
    const std::string text = Export();
    const int pages = Pages();
    ASSERT_GE(pages, 2) << text;
    EXPECT_EQ(vxtest::CountOf(text, "Bits"), static_cast<size_t>(pages)) << text;
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(Has(text, std::to_string(p) + "/" + std::to_string(pages))) << p << "\n" << text;
    EXPECT_TRUE(Has(text, "Dimmer 59"));
}

// When libharu cannot save the sheet the worker ends at 3, not 2; the sheet of an earlier
// export is gone, so nothing older can pass for this export's result.
TEST_F(PersonalityPdfTest, AFailedSheetEndsInTheFailedState)
{
    Add(VariableType_Float, "Level");
    // An earlier export's sheet.
    std::atomic<int32_t> state{1};
    RunPersonalityPdfExport(SnapshotLayerDmx(*layer, "Show"), "Gala", state);
    ASSERT_EQ(state.load(), 2);
    ASSERT_TRUE(fs::exists(PersonalityPdfPath()));
    // The cache folder turned into a file: neither the old sheet nor a new one can be there.
    const fs::path cache = PersonalityPdfPath().parent_path();
    fs::remove_all(cache);
    vxtest::WriteFile(cache, "not a folder");
    vxtest::LogCapture log;
    state = 1;
    RunPersonalityPdfExport(SnapshotLayerDmx(*layer, "Show"), "Gala", state);
    EXPECT_EQ(state.load(), 3);
    EXPECT_NE(log.Text().find("Failed to create PDF document."), std::string::npos) << log.Text();
}

// Each component's row of the sheet gives that component's default, not the first one's: a
// vector, a colour, a size and a transform whose components all start elsewhere.
TEST_F(PersonalityPdfTest, EachComponentRowGivesItsOwnDefault)
{
    auto* place = dynamic_cast<VVec2Variable*>(Add(VariableType_Vec2, "Place"));
    auto* spot = dynamic_cast<VVec3Variable*>(Add(VariableType_Vec3, "Spot"));
    auto* tint = dynamic_cast<VColorVariable*>(Add(VariableType_Color, "Tint"));
    auto* size = dynamic_cast<VResolutionVariable*>(Add(VariableType_Resolution, "Size"));
    auto* pose = dynamic_cast<VXTransformVariable*>(Add(VariableType_Transform, "Pose"));
    ASSERT_TRUE(place && spot && tint && size && pose);
    place->Pin()->defaultValue.SetSilently({1.0f, 2.0f});
    spot->Pin()->defaultValue.SetSilently({1.0f, 2.0f, 3.0f});
    tint->Pin()->defaultValue.SetSilently(PinColor(0.25f, 0.5f, 0.75f, 1.0f));
    size->Pin()->defaultValue.SetSilently({1920, 1080});
    transform3d t;
    for (int k = 0; k < 9; ++k) t[k] = static_cast<float>(k + 1);
    pose->Pin()->defaultValue.SetSilently(t);
    const struct
    {
        const char* name;
        std::vector<std::string> defaults;
    } cases[] = {
        {"Place", {"1.000", "2.000"}},
        {"Spot", {"1.000", "2.000", "3.000"}},
        {"Tint", {"0.250", "0.500", "0.750", "1.000"}},
        {"Size", {"1920", "1080"}},
        {"Pose", {"1.000", "2.000", "3.000", "4.000", "5.000", "6.000", "7.000", "8.000", "9.000"}},
    };
    const LayerDmxSnapshot snapshot = SnapshotLayerDmx(*layer, "Show");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DmxVariableRow* row = nullptr;
        for (const DmxVariableGroupRow& g : snapshot.groups)
            for (const DmxVariableRow& v : g.variables)
                if (v.name == c.name) row = &v;
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->sheetTexts.size(), c.defaults.size());
        for (size_t k = 0; k < c.defaults.size(); ++k) EXPECT_EQ(row->sheetTexts[k][2], c.defaults[k]) << "component " << k;
    }
}

// Names are UTF-8: the sheet shows their accented letters (and the euro sign) as they are
// written, in every place a name stands; a letter the sheet's fonts cannot show becomes "?".
TEST_F(PersonalityPdfTest, NamesWithAccentedLettersAreShownAsWritten)
{
    layer->Name.SetText("Bühne Süd");
    layer->SetDmxAddress(1, 1);
    Add(VariableType_Float, "Größe");
    Add(VariableType_Float, "Prix €");
    Add(VariableType_Float, "Kanji 漢");
    const std::string text = Export(2, "Fête");
    for (const char* part : {"Bühne Süd", "Fête", "Größe", "Prix €", "Kanji ?", "Bühne Süd DMX Personality"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
}
