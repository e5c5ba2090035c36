// The fixture file: the writer's layout, read-back of every field, and the reader's refusal of
// hostile or truncated files with the model left as it was.
#include "dmx/FixtureFile.h"

#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace
{
// Reads in binary mode, so line endings arrive exactly as they lie on disk and the text can be
// compared byte for byte with what the writer returns. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each search resumes one character after the last match, so overlapping matches would count
// separately. The tags counted here cannot overlap.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A complete file with the given pixel type, pixel order and DMX order.
std::string FixtureText(const std::string& pixel, const std::string& order, int pixels = 16)
{
    // The pixel argument goes in as raw markup, so a caller can pass a type alone, add a method or
    // order element, or leave a needed one out. The maker's name holds an escaped ampersand, which
    // a reader must turn back into "&".
    std::string text = "<fixture><manufacturer><name>Maker &amp; Co</name><dateofcreation>2023-05-09 10:00:00"
                       "</dateofcreation></manufacturer><product><name>Panel</name><shape>circle</shape>"
                       "<gridrows>2</gridrows><gridcolumns>8</gridcolumns><objreference>ref</objreference><pixel>" +
                       pixel + "</pixel><notes>n</notes></product><properties><panel><width>50</width><height>25"
                       "</height></panel></properties><pixels>";
    // Every pixel gets the same position, and only the i attribute differs. The default of 16
    // fills the grid of 2 rows by 8 columns given above.
    for (int i = 0; i < pixels; ++i)
        text += "<pixel i=\"" + std::to_string(i) + "\"><rx>0.25</rx><ry>-0.25</ry></pixel>";
    return text + "</pixels><order>" + order + "</order></fixture>";
}
}  // namespace

// Saves a new blank model by name and checks the raw text, so a change of layout shows even when
// the reader would still accept it.
TEST(FixtureFile, BlankModelWritesItsGridUnderTheTemplateName)
{
    vxtest::ScopedAppFolders folders;
    // The capture has to exist before the save, whose two messages are checked below.
    vxtest::LogCapture log;
    std::unique_ptr<FixtureModel> model(CreateBlankFixtureModel());
    ASSERT_TRUE(SaveFixtureModel("Wall", model.get()));
    EXPECT_TRUE(model->stored);
    EXPECT_TRUE(log.Contains("Saving fixture model to \"Wall\"."));
    EXPECT_TRUE(log.Contains("Fixture saved."));
    const std::string text = ReadAll(FixturesFolder() / "Wall.xml");
    EXPECT_EQ(Count(text, "<pixel i="), 16u);
    EXPECT_NE(text.find("<pixel i=\"15\">"), std::string::npos);
    // A blank model is a grid of 4 by 4 with positions 0.25 apart, centred on 0: -0.375, -0.125,
    // 0.125 and 0.375. Each x belongs to one column and so occurs once per row, 4 times in all.
    for (const char* value : {"-0.375", "-0.125", "0.125", "0.375"})
        EXPECT_EQ(Count(text, std::string("<rx>") + value + "</rx>"), 4u) << value;
    // Empty texts are written as self-closing elements instead of being left out, so the elements
    // are there for a reader that requires them.
    EXPECT_NE(text.find("<order/>"), std::string::npos);
    EXPECT_NE(text.find("<objreference/>"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t<type>RGB</type>"), std::string::npos);  // one tab per level
    EXPECT_EQ(text.find("<method>"), std::string::npos);
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
}

// The method belongs to the types with a white channel and the custom order to CUSTOM alone. The
// model holds both values in every case, so the type alone decides what is written.
TEST(FixtureFile, MethodAndCustomOrderAreWrittenOnlyForTheirTypes)
{
    struct Case
    {
        FixturePixelType type;
        bool method;
        bool order;
    };
    for (const Case& c : {Case{FixturePixelType_RGB, false, false}, Case{FixturePixelType_BGR, false, false},
                          Case{FixturePixelType_RGBW, true, false}, Case{FixturePixelType_BGRW, true, false},
                          Case{FixturePixelType_W, true, false}, Case{FixturePixelType_CUSTOM, false, true}})
    {
        FixtureModel model;
        model.pixelType = c.type;
        model.whiteMethod = DMXPixelCalcMethod_Maximum;
        const std::string text = WriteFixtureModelXml(model);
        EXPECT_EQ(text.find("<method>Maximum</method>") != std::string::npos, c.method) << c.type;
        // "RGB" is the customOrder a new model starts with. The DMX order uses the same tag name
        // but is empty here, so this search can only match the pixel's own order.
        EXPECT_EQ(text.find("<order>RGB</order>") != std::string::npos, c.order) << c.type;
    }
}

// Uses values that a careless writer or reader would spoil: markup characters in a name, a date
// that is no date, a negative column count and floats without an exact decimal form.
TEST(FixtureFile, EveryFieldSurvivesAWriteAndARead)
{
    FixtureModel model;
    model.manufacturerName = "A & B <\"x'>";
    model.productName = "Ring";
    model.notes = "two rings";
    model.dateOfCreation = "yesterday at noon";
    model.shape = FixtureShape_Custom;
    model.rows = 2;
    model.columns = -3;
    model.objectReference = "obj";
    model.width = 0.1f;
    model.height = 12.5f;
    model.pixelType = FixturePixelType_CUSTOM;
    model.customOrder = "RGBWA";
    model.numberOfBytes = 5;
    // The pixels start unconnected with order index -1, although the DMX order below names two of
    // them. The checks after the read therefore show that the reader works out both fields from
    // the order.
    for (int i = 0; i < 4; ++i) model.pixels.push_back(FixturePixel{false, 0.1f * i, -0.3f, 5.0f, i, -1});
    model.dmxOrder = {2, 0};
    const std::string text = WriteFixtureModelXml(model);
    // Nine significant digits are enough to bring any float back to the same bits, which is why
    // the exact comparisons of width and x below can hold.
    EXPECT_NE(text.find("<width>0.100000001</width>"), std::string::npos);
    EXPECT_NE(text.find("A &amp; B &lt;&quot;x&apos;&gt;"), std::string::npos);
    EXPECT_NE(text.find("<order>2;0</order>"), std::string::npos);

    FixtureModel read;
    ASSERT_TRUE(ReadFixtureModelXml(text, &read));
    EXPECT_TRUE(read.stored);
    EXPECT_EQ(read.manufacturerName, model.manufacturerName);
    EXPECT_EQ(read.dateOfCreation, model.dateOfCreation);
    EXPECT_EQ(read.shape, FixtureShape_Custom);
    EXPECT_EQ(read.columns, -3);
    EXPECT_EQ(read.width, 0.1f);
    EXPECT_EQ(read.GetBytesPerPixel(), 5);
    ASSERT_EQ(read.pixels.size(), 4u);
    EXPECT_EQ(read.pixels[3].x, 0.3f);
    EXPECT_EQ(read.dmxOrder, (std::vector<int32_t>{2, 0}));
    // An entry's place in the order becomes its pixel's index: {2, 0} gives pixel 2 index 0 and
    // pixel 0 index 1. Pixels 1 and 3 are not named and stay at -1.
    EXPECT_TRUE(read.pixels[2].connected);
    EXPECT_EQ(read.pixels[2].orderIndex, 0);
    EXPECT_EQ(read.pixels[0].orderIndex, 1);
    EXPECT_FALSE(read.pixels[1].connected);
    EXPECT_EQ(read.pixels[1].orderIndex, -1);
    // Only pixels in the DMX order take channels: 2 pixels of 5 bytes make 10, not the 20 that all
    // four would need.
    EXPECT_EQ(read.GetChannelCount(), 10);
    // Writing the read model again must give the same text, which also covers the written fields
    // that have no check of their own above.
    EXPECT_EQ(WriteFixtureModelXml(read), text);
}

// An unknown word for shape, type or method is no reason to refuse a file; the field keeps its
// value. The match is exact, so "minimum" is unknown while "Minimum" further down is accepted.
TEST(FixtureFile, UnknownTextsLeaveTheirFieldsAndTheOrderSkipsEmptyEntries)
{
    std::string text = FixtureText("<type>RGBA</type><method>minimum</method>", "3;;1");
    const size_t shape = text.find("circle");
    text.replace(shape, 6, "hex");
    FixtureModel model;
    ASSERT_TRUE(ReadFixtureModelXml(text, &model));
    EXPECT_EQ(model.shape, FixtureShape_Grid);
    EXPECT_EQ(model.pixelType, FixturePixelType_RGB);
    EXPECT_EQ(model.whiteMethod, DMXPixelCalcMethod_Luminance);
    // The empty entry between the two semicolons takes no place, so pixel 1 gets index 1 and not
    // 2.
    EXPECT_EQ(model.dmxOrder, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(model.pixels[3].orderIndex, 0);
    EXPECT_EQ(model.pixels[1].orderIndex, 1);
    EXPECT_EQ(model.connectState, FixtureConnect_Nothing);

    // Reads into the model that was just filled, so the new type and method must replace what the
    // first read left.
    ASSERT_TRUE(ReadFixtureModelXml(FixtureText("<type>W</type><method>Minimum</method>", ""), &model));
    EXPECT_EQ(model.whiteMethod, DMXPixelCalcMethod_Minimum);
    EXPECT_EQ(model.GetBytesPerPixel(), 1);
}

TEST(FixtureFile, OrderEntriesNamingNoPixelOrOneTwiceAreDropped)
{
    vxtest::LogCapture log;
    FixtureModel model;
    // With 4 pixels the valid entries are 0 to 3. Of the six, -1 and 4 lie outside, the second 1
    // repeats and 99999999999 does not fit 32 bits, which makes the 4 dropped entries in the log
    // line. What remains is 1 and 0.
    ASSERT_TRUE(ReadFixtureModelXml(FixtureText("<type>RGB</type>", "1;-1;4;1;99999999999;0", 4), &model, "f.xml"));
    EXPECT_EQ(model.dmxOrder, (std::vector<int32_t>{1, 0}));
    // Indexes are given after the dropping: pixel 0 stands sixth in the text but second among the
    // kept entries, so its index is 1.
    EXPECT_EQ(model.pixels[0].orderIndex, 1);
    EXPECT_TRUE(log.Contains("f.xml: 4 DMX order entries name no pixel or a pixel twice; dropped."));
}

// Each of these is refused with a line naming the file, and the model keeps what it had.
TEST(FixtureFile, HostileOrTruncatedFilesAreRefusedAndLoseNothing)
{
    const std::string good = FixtureText("<type>RGB</type>", "0;1");
    std::string noPixelId = good;
    // Cuts exactly the 6 characters of the attribute with its leading space, so the XML stays well
    // formed and only the reader's own check can refuse it.
    noPixelId.replace(noPixelId.find(" i=\"3\""), 6, "");
    std::string deep;
    // The elements are never closed, yet the expected reason is the nesting depth: the limit has
    // to stop the parser before it reaches the end of the text.
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    struct Case
    {
        std::string text;
        const char* reason;
    };
    // Apart from the first three and the last, each text is a complete file with one thing wrong,
    // so the reason in the log must come from that one check. Limits are tried one step past: 33
    // channels, and 65537 pixels where 65536 are allowed. The number 1e999 is too large for a
    // float and counts as not finite.
    const Case cases[] = {
        {good.substr(0, good.size() / 2), "not readable as XML"},
        {"", "no element fixture"},
        {"<fixture><manufacturer/></fixture>", "no element manufacturer/name"},
        {noPixelId, "pixel 3 lacks attribute i"},
        {FixtureText("<type>CUSTOM</type>", "0"), "no element pixel/order"},
        {FixtureText("<type>CUSTOM</type><order>RGBX</order>", "0"), "other than R, G, B, W, A or Y"},
        {FixtureText("<type>CUSTOM</type><order>" + std::string(33, 'R') + "</order>", "0"), "holds 33 channels"},
        {FixtureText("<type>RGB</type>", "0", 65537), "more than 65536 pixels"},
        {std::string(good).replace(good.find("<gridrows>2"), 11, "<gridrows>9999999999"), "gridrows out of range"},
        {std::string(good).replace(good.find("<width>50"), 9, "<width>nan"), "panel/width is not a finite number"},
        {std::string(good).replace(good.find("<width>50"), 9, "<width>0"), "panel/width is not above 0"},
        {std::string(good).replace(good.find("<width>50"), 9, "<width>-50"), "panel/width is not above 0"},
        {std::string(good).replace(good.find("<height>25"), 10, "<height>-0.5"), "panel/height is not above 0"},
        {std::string(good).replace(good.find("<rx>0.25"), 8, "<rx>1e999"), "pixel/rx is not a finite number"},
        {deep, "nested deeper"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        FixtureModel model;
        // Neither value occurs in the texts, which name the product "Panel" and never hold exactly
        // 2 pixels, so a reader that filled the model before it had checked everything would be
        // noticed.
        model.productName = "kept";
        model.pixels.resize(2);
        EXPECT_FALSE(ReadFixtureModelXml(c.text, &model, "hostile.xml")) << c.reason;
        EXPECT_EQ(model.productName, "kept") << c.reason;
        EXPECT_EQ(model.pixels.size(), 2u) << c.reason;
        EXPECT_FALSE(model.stored) << c.reason;
        EXPECT_TRUE(log.Contains("hostile.xml")) << c.reason << "\n" << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << c.reason << "\n" << log.Text();
    }
}

// A pixel lies on its panel: a hand-made file's position past an edge is held at that edge
// (with a line naming the file), where the editor drew it off the panel and a nudge of a
// selection holding it made the other selected pixels jump back by its distance to the edge.
TEST(FixtureFile, PixelPositionsPastThePanelsEdgesAreHeldAtTheEdges)
{
    vxtest::TempFolder folder;
    const fs::path path = folder / "hand made.xml";
    std::string text = FixtureText("<type>RGB</type>", "0;1;2", 3);
    // Positions run from -0.5 to 0.5 on both axes. Each case has one coordinate past an edge and
    // one within or on it, so holding x must leave y alone and the other way round: "0.8" with
    // "-0.25" becomes 0.5 and -0.25.
    const struct
    {
        const char* rx;
        const char* ry;
        float x, y;
    } cases[] = {{"0.8", "-0.25", 0.5f, -0.25f}, {"-3", "0.5", -0.5f, 0.5f}, {"0.125", "7", 0.125f, 0.5f}};
    for (size_t i = 0, at = 0; i < 3; ++i)
    {
        at = text.find("<rx>0.25</rx><ry>-0.25</ry>", at);
        const std::string replacement = std::string("<rx>") + cases[i].rx + "</rx><ry>" + cases[i].ry + "</ry>";
        // The searched text is 27 characters long. Moving on by the replacement's length makes the
        // next search start behind it, so case i lands in pixel i.
        text.replace(at, 27, replacement);
        at += replacement.size();
    }
    vxtest::WriteFile(path, text);
    vxtest::LogCapture log;
    FixtureModel model;
    ASSERT_TRUE(LoadFixtureModelFromFile(path, &model));
    ASSERT_EQ(model.pixels.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // The expected values are sums of powers of two and exact as floats, so plain equality is
        // enough.
        EXPECT_EQ(model.pixels[i].x, cases[i].x) << i;
        EXPECT_EQ(model.pixels[i].y, cases[i].y) << i;
    }
    EXPECT_TRUE(log.Contains("hand made.xml")) << log.Text();
    EXPECT_TRUE(log.Contains("3 pixels lie past the panel")) << log.Text();
}

TEST(FixtureFile, LoadingReadsTheFileAndRefusesAnOversizedOne)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    FixtureModel model;
    EXPECT_FALSE(LoadFixtureModelFromFile(folder / "missing.xml", &model));
    EXPECT_FALSE(LoadFixtureModelFromFile(folder / "missing.xml", nullptr));
    // Dropping the first 9 characters removes the opening tag, which is put back with a Windows
    // line end after it. The unnamed stream closes at the end of the statement, so the file is
    // complete before it is loaded.
    std::ofstream(folder / "crlf.xml", std::ios::binary) << "<fixture>\r\n" + FixtureText("<type>BGRW</type>", "1").substr(9);
    ASSERT_TRUE(LoadFixtureModelFromFile(folder / "crlf.xml", &model));
    EXPECT_EQ(model.GetBytesPerPixel(), 4);
    // A file saved by a Windows editor starts with a UTF-8 byte-order mark.
    std::ofstream(folder / "bom.xml", std::ios::binary) << "\xEF\xBB\xBF" + FixtureText("<type>W</type>", "2");
    ASSERT_TRUE(LoadFixtureModelFromFile(folder / "bom.xml", &model)) << log.Text();
    EXPECT_EQ(model.GetBytesPerPixel(), 1);
    EXPECT_EQ(model.manufacturerName, "Maker & Co");
    {
        // The block closes the stream before the load. Blanks after the root element leave the XML
        // well formed, so only the size can be the reason for the refusal.
        std::ofstream big(folder / "big.xml", std::ios::binary);
        big << FixtureText("<type>RGB</type>", "0");
        big << std::string(kFixtureFileMaxBytes, ' ');
    }
    EXPECT_FALSE(LoadFixtureModelFromFile(folder / "big.xml", &model));
    EXPECT_TRUE(log.Contains("larger than"));
}

// The editor's "Number of bytes" goes down to 0, which leaves a CUSTOM pixel without channels
// and the order empty: the file saved so is read back as it was saved, not refused (which lost
// the template from the library at the next start).
TEST(FixtureFile, ACustomPixelOfNoBytesIsReadBackAsSaved)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    FixtureModel model;
    model.pixelType = FixturePixelType_CUSTOM;
    model.numberOfBytes = 0;
    model.customOrder.clear();
    for (int i = 0; i < 3; ++i) model.pixels.push_back(FixturePixel{false, 0.1f * i, 0.0f, 5.0f, i, -1});
    // The order names a pixel although no pixel has channels. It has to survive the read while the
    // channel count stays 1 times 0.
    model.dmxOrder = {1};
    const fs::path file = folder / "none.xml";
    ASSERT_TRUE(SaveFixtureModelToFile(file, &model));
    FixtureModel read;
    ASSERT_TRUE(LoadFixtureModelFromFile(file, &read)) << log.Text();
    EXPECT_TRUE(read.stored);
    EXPECT_EQ(read.pixelType, FixturePixelType_CUSTOM);
    EXPECT_EQ(read.numberOfBytes, 0);
    EXPECT_TRUE(read.customOrder.empty());
    EXPECT_EQ(read.GetBytesPerPixel(), 0);
    EXPECT_EQ(read.GetChannelCount(), 0);
    EXPECT_EQ(read.pixels.size(), 3u);
    EXPECT_EQ(read.dmxOrder, (std::vector<int32_t>{1}));
    EXPECT_EQ(WriteFixtureModelXml(read), ReadAll(file));
}

TEST(FixtureFile, AFolderThatCannotBeMadeFailsTheSave)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    // A plain file takes the name that the save below needs as a folder, so "sub" cannot be
    // created beneath it.
    std::ofstream(folder / "file") << "x";
    FixtureModel model;
    EXPECT_FALSE(SaveFixtureModelToFile(folder / "file" / "sub" / "m.xml", &model));
    EXPECT_FALSE(model.stored);
    EXPECT_TRUE(log.Contains("Failed to save fixture to file \"" + (folder / "file" / "sub" / "m.xml").string() + "\"."));
    EXPECT_FALSE(SaveFixtureModel("x", nullptr));
}

TEST(FixtureModel, DefaultsBytesPerPixelAndFilePath)
{
    FixtureModel model;
    EXPECT_EQ(model.customOrder, "RGB");
    EXPECT_EQ(model.width, 100.0f);
    EXPECT_EQ(model.numberOfBytes, 3);
    EXPECT_EQ(model.connectState, FixtureConnect_Nothing);
    // Indexed by the enum's number, so inserting or moving a pixel type means changing this table
    // and the loop's end with it.
    const int expected[] = {3, 4, 3, 4, 1, 3};
    for (int t = 0; t <= 5; ++t)
    {
        model.pixelType = static_cast<FixturePixelType>(t);
        EXPECT_EQ(model.GetBytesPerPixel(), expected[t]) << t;
    }
    model.pixelType = static_cast<FixturePixelType>(9);
    EXPECT_EQ(model.GetBytesPerPixel(), 0);
    // Only the last extension is cut off for the template name; a dot within the name stays.
    model.SetFilePath("/f/Spot.Wash.xml");
    EXPECT_EQ(model.templateName, "Spot.Wash");
    EXPECT_EQ(model.filePath, "/f/Spot.Wash.xml");
    std::unique_ptr<FixtureModel> blank(CreateBlankFixtureModel());
    // A date in the form "2023-05-09 10:00:00" has 19 characters.
    EXPECT_EQ(blank->dateOfCreation.size(), 19u);
    // Pixel 5 of the 4 by 4 grid lies in the second row and second column, and -0.375 + 0.25 gives
    // -0.125 for both coordinates.
    EXPECT_EQ(blank->pixels[5].x, -0.125f);
    EXPECT_EQ(blank->pixels[5].y, -0.125f);
}
