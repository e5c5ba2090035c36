/*
 * Draws a layer's DMX channel table as a PDF with libharu and reports the result through an atomic
 * state. RunPersonalityPdfExport clears the old file and calls Write, which prints the info block,
 * measures and fits the columns, draws the rows and decorates the pages last. The drawing methods
 * share the current page and mY, a height that moves down the page as rows are added; PDF
 * coordinates start at the bottom left. Library errors do not stop the drawing: the callback sets
 * mFailed, and Write looks at it before saving and again for its result.
 */
#include "dmx/export/PersonalityPdf.h"

#include "core/util/LogMessage.h"
#include "core/util/TextConversion.h"
#include "platform/AppFolders.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// Sizes and distances are in PDF points, the unit libharu draws in.
constexpr float kTableFontSize = 8.0f;
constexpr float kInfoSize = 10.0f;
constexpr float kTitleSize = 26.0f;
constexpr float kRowHeight = 12.0f;
constexpr float kInfoStep = 15.0f;
constexpr float kBlockGap = 39.0f;
constexpr float kFooterBaseline = 20.0f;
constexpr float kMargin = 81.0f;
constexpr float kTopOffset = 160.0f;
// StartRow compares mY with this before it draws. A row begun at exactly 128 still fits on the
// page and ends at 116; one that would begin lower goes to a new page.
constexpr float kBottomLimit = 128.0f;
constexpr float kInset = 5.0f;
constexpr float kHeaderFill[3] = {0.239f, 0.271f, 0.310f};
constexpr float kEvenFill[3] = {0.898f, 0.914f, 0.949f};

// Indexes into mHeaders and mWidths. The order must match the header texts in the constructor, and
// a new column also needs the width count of 9 raised there.
enum Column : size_t
{
    Col_Name,
    Col_Type,
    Col_Uni,
    Col_Ch,
    Col_Bits,
    Col_Chs,
    Col_Min,
    Col_Max,
    Col_Def,
};

// The sheet's fonts show the Windows-1252 letters (the Latin-1 ones, the euro sign, curly
// quotes, dashes, Œ, Š, Ž, ...): names are UTF-8, and their bytes handed on as they are were
// read by the fonts as other letters ("Bühne" showed as "Bˆ…hne"). A character the fonts have
// no letter for, and a byte that is no UTF-8, shows as "?".
char WinAnsiLetter(char32_t c)
{
    // Control characters and 0x7F match none of the cases, so a line break in a name shows as "?".
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    // Windows-1252 has these letters at their Unicode code points: U+00FC is byte 0xFC.
    if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(c);
    static const struct
    {
        char32_t code;
        unsigned char letter;
    } kHigh[] = {{0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
                 {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
                 {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
                 {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
                 {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    for (const auto& h : kHigh)
        if (h.code == c) return static_cast<char>(h.letter);
    return '?';
}

// Gives one byte per character, which FitText and TextWidth rely on. Text that is already
// converted must not be passed in again, as its high bytes are no longer UTF-8.
std::string ToSheetText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    try
    {
        for (const wchar_t c : Utf8ToWide(utf8)) out += WinAnsiLetter(static_cast<char32_t>(c));
    }
    catch (const std::range_error&)
    {
        // The text is not valid UTF-8, so it is taken byte by byte: ASCII is kept and each other
        // byte becomes "?". A Latin-1 "Bühne" shows as "B?hne".
        out.clear();
        for (const char c : utf8)
        {
            const auto byte = static_cast<unsigned char>(c);
            out += byte < 0x80 ? WinAnsiLetter(byte) : '?';
        }
    }
    return out;
}

fs::path ResourceFolder()
{
    // A variable that is set but empty counts as not set and leaves the built-in folder in use.
    if (const char* dir = std::getenv("VOREXA_RESOURCE_DIR"); dir && *dir) return dir;
    return VX_DMX_RESOURCE_DIR;
}
}

// The name is fixed, so a new sheet takes the place of the one before it.
fs::path PersonalityPdfPath() { return vxplatform::ProgramDataFolder() / "cache" / "DMXPersonality.pdf"; }

fs::path PersonalityImagePath(int which)
{
    static const char* const kNames[3] = {"header.png", "footer.png", "logo.png"};
    // The index is checked before it reaches the array; one outside 0..2 gives an empty path.
    if (which < 0 || which > 2) return {};
    return ResourceFolder() / "DMXPersonality" / kNames[which];
}

// The widths start at zero because MeasureColumns only ever widens them.
DMXPersonalityPdf::DMXPersonalityPdf(LayerDmxSnapshot layer, std::string projectName, std::string timestamp)
    : mLayer(std::move(layer)), mProject(std::move(projectName)), mTimestamp(std::move(timestamp)),
      mHeaders{"Name", "Type", "Uni", "Ch", "Bits", "Chs", "Min", "Max", "Def"}, mWidths(9, 0.0f)
{
}

std::string DMXPersonalityPdf::Timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so another thread asking for the time cannot
    // change it halfway.
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%d %b %Y, %I:%M:%S %p", &local);
    return text;
}

// Called by libharu from within a failing call, with the object given to HPDF_New as user. It
// returns normally, so the drawing code runs on to the end and needs no check after each call.
void DMXPersonalityPdf::OnPdfError(HPDF_STATUS error, HPDF_STATUS detail, void* user)
{
    auto* self = static_cast<DMXPersonalityPdf*>(user);
    // One line per export: after the first error the library keeps failing the calls that
    // follow.
    if (!self->mFailed)
        LogMessage("DMX", LogLevel_Error, "Failed to create PDF document.");
    (void)error;
    (void)detail;
    self->mFailed = true;
}

// Makes the new page current and remembers it for DecoratePages. mY is left alone: the caller has
// to set it for the new page.
HPDF_Page DMXPersonalityPdf::AddPage()
{
    mPage = HPDF_AddPage(mDoc);
    mPages.push_back(mPage);
    return mPage;
}

float DMXPersonalityPdf::TextWidth(HPDF_Font font, float size, const std::string& text) const
{
    // HPDF_GetFont gives null on failure. The text then counts as zero wide and the layout can
    // still finish.
    if (!font) return 0.0f;
    HPDF_TextWidth w = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.c_str()),
                                           static_cast<HPDF_UINT>(text.size()));
    // Font widths are in thousandths of the font size: 2500 units at size 8 are 20 points.
    return static_cast<float>(w.width) * size / 1000.0f;
}

// Drops characters from the end until the rest fits, and adds no mark for the cut. Expects text
// from ToSheetText: in raw UTF-8, pop_back could split a character. May return an empty string.
std::string DMXPersonalityPdf::FitText(const std::string& text, float width) const
{
    std::string cut = text;
    while (!cut.empty() && TextWidth(mRegular, kTableFontSize, cut) > width) cut.pop_back();
    return cut;
}

void DMXPersonalityPdf::DrawAddress(int universe, int channel)
{
    HPDF_Page_SetFontAndSize(mPage, mBold, kTableFontSize);
    HPDF_Page_BeginText(mPage);
    // One negative part is enough to make the whole address unset.
    if (universe < 0 || channel < 0)
        HPDF_Page_TextOut(mPage, 2.0f * kMargin, mY, "Not set");
    else
    {
        const std::string u = "Universe " + std::to_string(universe) + ",";
        const std::string c = "Channel " + std::to_string(channel);
        HPDF_Page_TextOut(mPage, 2.0f * kMargin, mY, u.c_str());
        HPDF_Page_TextOut(mPage, 2.85f * kMargin, mY, c.c_str());
    }
    HPDF_Page_EndText(mPage);
}

// Walks the groups and variables with the same TakesChannels filters as the table in Write, so
// that the widths fit the rows printed there. One pass yields both the widths and the address
// reached. Has to run before FitColumns, which adds the padding.
void DMXPersonalityPdf::MeasureColumns(int& endUniverse, int& endChannel)
{
    auto widen = [this](size_t column, const std::string& text) {
        // Measured after conversion, since that is the text drawn: "ü" is two bytes in UTF-8 but
        // one letter on the sheet.
        mWidths[column] = std::max(mWidths[column], std::floor(TextWidth(mRegular, kTableFontSize, ToSheetText(text))));
    };
    for (size_t i = 0; i < mHeaders.size(); ++i) widen(i, mHeaders[i]);
    int universe = mLayer.universe;
    int channel = mLayer.channel;
    for (const DmxVariableGroupRow& group : mLayer.groups)
    {
        if (!group.TakesChannels()) continue;
        widen(Col_Name, group.name);
        // The rows of the table, measured whether the layer has an address or not.
        for (const DmxVariableRow& v : group.variables)
        {
            if (!v.TakesChannels()) continue;
            widen(Col_Name, v.name);
            widen(Col_Type, v.typeName.substr(0, 4));
            widen(Col_Uni, std::to_string(universe));
            widen(Col_Ch, std::to_string(channel));
            AdvanceDmxAddress(universe, channel, v.channelCount);
            widen(Col_Bits, std::to_string(v.channelCount * 8));
            widen(Col_Chs, std::to_string(v.channelCount));
            for (const auto& texts : v.sheetTexts)
            {
                widen(Col_Min, texts[0]);
                widen(Col_Max, texts[1]);
                widen(Col_Def, texts[2]);
            }
        }
    }
    endUniverse = universe;
    endChannel = channel;
}

// Makes the widths add up to the space between the margins. With 438 points available, padded
// widths of 348 leave 90, so each of the nine columns gains 10. With a sum of 468 the name column
// alone gives up the missing 30. To be called once per sheet, as each call adds the insets again.
void DMXPersonalityPdf::FitColumns()
{
    for (float& w : mWidths) w += 2.0f * kInset;
    const float available = mWidth - 2.0f * kMargin;
    const float sum = std::accumulate(mWidths.begin(), mWidths.end(), 0.0f);
    if (available > sum)
    {
        const float share = (available - sum) / static_cast<float>(mWidths.size());
        for (float& w : mWidths) w += share;
    }
    else
        mWidths[0] = available - (sum - mWidths[0]);
}

// Takes mY as the top edge and leaves it at the bottom edge, where the first row starts. Needs the
// widths from FitColumns.
void DMXPersonalityPdf::DrawTableHeader()
{
    const float bottom = mY - kRowHeight;
    HPDF_Page_SetRGBFill(mPage, kHeaderFill[0], kHeaderFill[1], kHeaderFill[2]);
    HPDF_Page_Rectangle(mPage, kMargin, bottom, mWidth - 2.0f * kMargin, kRowHeight);
    // The fill comes before the lines, which it would otherwise paint over.
    HPDF_Page_Fill(mPage);
    HPDF_Page_SetLineWidth(mPage, 1.0f);
    HPDF_Page_MoveTo(mPage, kMargin, mY);
    HPDF_Page_LineTo(mPage, mWidth - kMargin, mY);
    HPDF_Page_MoveTo(mPage, kMargin, bottom);
    HPDF_Page_LineTo(mPage, mWidth - kMargin, bottom);
    HPDF_Page_MoveTo(mPage, kMargin, bottom);
    HPDF_Page_LineTo(mPage, kMargin, mY);
    HPDF_Page_Stroke(mPage);
    // Text is painted in the fill colour, so it is white for the titles and set back to black
    // afterwards.
    HPDF_Page_SetRGBFill(mPage, 1.0f, 1.0f, 1.0f);
    HPDF_Page_SetFontAndSize(mPage, mBold, kTableFontSize);
    float left = kMargin;
    for (size_t i = 0; i < mHeaders.size(); ++i)
    {
        // Each title has its own text block, closed before the separator is drawn: PDF allows no
        // path operators between BeginText and EndText.
        HPDF_Page_BeginText(mPage);
        HPDF_Page_TextOut(mPage, left + kInset, bottom + kTableFontSize / 3.0f, mHeaders[i].c_str());
        HPDF_Page_EndText(mPage);
        // The widths fill the table exactly, so the last separator is also its right edge.
        left += mWidths[i];
        HPDF_Page_MoveTo(mPage, left, bottom);
        HPDF_Page_LineTo(mPage, left, mY);
        HPDF_Page_Stroke(mPage);
    }
    HPDF_Page_SetRGBFill(mPage, 0.0f, 0.0f, 0.0f);
    mY -= kRowHeight;
}

// Draws the empty row below mY and moves mY to its bottom edge, which is where DrawCell expects
// it.
void DMXPersonalityPdf::DrawRowBox()
{
    const float bottom = mY - kRowHeight;
    const float right = mWidth - kMargin;
    HPDF_Page_SetLineWidth(mPage, 1.0f);
    // mRow counts group rows as well and is not reset on a new page, so the shading goes on
    // alternating across page breaks.
    if (mRow % 2 == 0)
    {
        HPDF_Page_SetRGBFill(mPage, kEvenFill[0], kEvenFill[1], kEvenFill[2]);
        HPDF_Page_Rectangle(mPage, kMargin, bottom, mWidth - 2.0f * kMargin, kRowHeight);
        HPDF_Page_Fill(mPage);
        // The fill has covered part of the line shared with the row above, so that line is drawn
        // again.
        HPDF_Page_MoveTo(mPage, kMargin, mY);
        HPDF_Page_LineTo(mPage, right, mY);
    }
    HPDF_Page_MoveTo(mPage, kMargin, bottom);
    HPDF_Page_LineTo(mPage, right, bottom);
    HPDF_Page_MoveTo(mPage, kMargin, bottom);
    HPDF_Page_LineTo(mPage, kMargin, mY);
    HPDF_Page_MoveTo(mPage, right, bottom);
    HPDF_Page_LineTo(mPage, right, mY);
    HPDF_Page_Stroke(mPage);
    HPDF_Page_SetRGBFill(mPage, 0.0f, 0.0f, 0.0f);
    ++mRow;
    mY -= kRowHeight;
}

// Has to come before the cells of a row, because it may change both the page and mY.
void DMXPersonalityPdf::StartRow()
{
    if (mY < kBottomLimit)
    {
        AddPage();
        mY = mHeight - kTopOffset;
        // The header is repeated so that the columns are named on every page; it also moves mY
        // down to the first row.
        DrawTableHeader();
    }
    DrawRowBox();
}

// Draws into the row StartRow has just made. Can be left out for a column, which then stays blank.
void DMXPersonalityPdf::DrawCell(size_t column, const std::string& text, HPDF_Font font)
{
    float left = kMargin + kInset;
    for (size_t i = 0; i < column; ++i) left += mWidths[i];
    std::string shown = ToSheetText(text);
    // The name column is the one FitColumns may shrink, so long names are cut here instead of
    // running into the next column. The text starts one inset in, hence the reduced width.
    if (column == Col_Name || column == Col_Type) shown = FitText(shown, mWidths[column] - kInset);
    HPDF_Page_SetFontAndSize(mPage, font, kTableFontSize);
    HPDF_Page_BeginText(mPage);
    // mY is the bottom of the row; a third of the font size lifts the baseline off the line.
    HPDF_Page_TextOut(mPage, left, mY + kTableFontSize / 3.0f, shown.c_str());
    HPDF_Page_EndText(mPage);
}

// Runs after the last row, because "2/5" needs the final page count.
void DMXPersonalityPdf::DecoratePages()
{
    struct Image
    {
        HPDF_Image image = nullptr;
        float width = 0.0f;
        float height = 0.0f;
    };
    auto load = [this](int which) {
        Image out;
        cv::Mat bgr = cv::imread(PersonalityImagePath(which).string(), cv::IMREAD_COLOR);
        // A picture that cannot be read leaves image null, and the pages are drawn without it.
        if (bgr.empty()) return out;
        cv::Mat rgb;
        // OpenCV decodes to blue-green-red order, while the PDF image is declared as RGB.
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        // libharu reads the pixels as one unbroken block, so padding between rows would skew the
        // picture.
        if (!rgb.isContinuous()) rgb = rgb.clone();
        out.image = HPDF_LoadRawImageFromMem(mDoc, rgb.data, static_cast<HPDF_UINT>(rgb.cols),
                                             static_cast<HPDF_UINT>(rgb.rows), HPDF_CS_DEVICE_RGB, 8);
        out.width = static_cast<float>(rgb.cols);
        out.height = static_cast<float>(rgb.rows);
        return out;
    };
    const Image header = load(0);
    const Image footer = load(1);
    const int count = static_cast<int>(mPages.size());
    const std::string title = ToSheetText(mLayer.name + " DMX Personality");
    const std::string timestamp = ToSheetText(mTimestamp);
    for (int p = 0; p < count; ++p)
    {
        HPDF_Page page = mPages[static_cast<size_t>(p)];
        if (header.image)
        {
            // Scaled to the page width with its proportions kept: a 1200 by 200 picture on a page
            // 600 wide is 100 high. The header hangs from the top edge, so its lower edge is at
            // mHeight - h.
            const float h = mWidth / header.width * header.height;
            HPDF_Page_DrawImage(page, header.image, 0.0f, mHeight - h, mWidth, h);
        }
        if (footer.image)
        {
            const float h = mWidth / footer.width * footer.height;
            HPDF_Page_DrawImage(page, footer.image, 0.0f, 0.0f, mWidth, h);
        }
        HPDF_Page_SetRGBFill(page, 0.0f, 0.0f, 0.0f);
        HPDF_Page_SetFontAndSize(page, mRegular, kTableFontSize);
        const std::string number = std::to_string(p + 1) + "/" + std::to_string(count);
        const float top = kFooterBaseline + 12.0f;
        // All three texts share one rectangle between the margins; only the alignment keeps them
        // apart.
        for (const auto& [text, align] : {std::pair{title, HPDF_TALIGN_LEFT}, std::pair{timestamp, HPDF_TALIGN_CENTER},
                                          std::pair{number, HPDF_TALIGN_RIGHT}})
        {
            HPDF_Page_BeginText(page);
            HPDF_Page_TextRect(page, kMargin, top, mWidth - kMargin, kFooterBaseline, text.c_str(), align, nullptr);
            HPDF_Page_EndText(page);
        }
    }
}

// Creates the document, draws it from top to bottom and frees it before returning. False when the
// document could not be created or the library reported an error on the way.
bool DMXPersonalityPdf::Write(const fs::path& file)
{
    mDoc = HPDF_New(&DMXPersonalityPdf::OnPdfError, this);
    if (!mDoc)
    {
        LogMessage("DMX", LogLevel_Error, "Failed to create PDF document.");
        return false;
    }
    AddPage();
    // The other methods lay out from these sizes, so they are read before anything is drawn.
    mHeight = HPDF_Page_GetHeight(mPage);
    mWidth = HPDF_Page_GetWidth(mPage);
    mRegular = HPDF_GetFont(mDoc, "Helvetica", "WinAnsiEncoding");
    mBold = HPDF_GetFont(mDoc, "Helvetica-Bold", "WinAnsiEncoding");

    const int startUniverse = mLayer.universe;
    const int startChannel = mLayer.channel;
    mY = mHeight - kTopOffset - 0.75f * kTitleSize;
    HPDF_Page_SetFontAndSize(mPage, mRegular, kTitleSize);
    HPDF_Page_BeginText(mPage);
    HPDF_Page_TextOut(mPage, 80.0f, mY, "Layer DMX Personality");
    HPDF_Page_EndText(mPage);
    mY -= kBlockGap;
    // Draws one label in the regular font and its value in bold. A null value leaves the right
    // side free, for DrawAddress to fill on the same line.
    auto info = [this](const char* label, const std::string* value) {
        HPDF_Page_SetFontAndSize(mPage, mRegular, kInfoSize);
        HPDF_Page_BeginText(mPage);
        HPDF_Page_TextOut(mPage, kMargin, mY, label);
        HPDF_Page_EndText(mPage);
        if (value)
        {
            const std::string shown = ToSheetText(*value);
            HPDF_Page_SetFontAndSize(mPage, mBold, kInfoSize);
            HPDF_Page_BeginText(mPage);
            HPDF_Page_TextOut(mPage, 2.0f * kMargin, mY, shown.c_str());
            HPDF_Page_EndText(mPage);
        }
    };
    const std::string project = mProject.empty() ? std::string("Untitled") : mProject;
    info("Layer name:", &mLayer.name);
    mY -= kInfoStep;
    info("Timestamp:", &mTimestamp);
    mY -= kInfoStep;
    info("Project name:", &project);
    mY -= kInfoStep;
    info("Start address:", nullptr);
    DrawAddress(startUniverse, startChannel);
    mY -= kInfoStep;

    int endUniverse = 0, endChannel = 0;
    // Done here, ahead of the table, because the end address is printed above it.
    MeasureColumns(endUniverse, endChannel);
    info("End address:", nullptr);
    if (startUniverse < 0 || startChannel < 0) DrawAddress(-1, -1);
    else DrawAddress(endUniverse, endChannel);
    mY -= kBlockGap;

    FitColumns();
    DrawTableHeader();
    // A layer without an address is numbered from 1, as if it started at universe 1, channel 1,
    // though the info block says "Not set".
    int universe = startUniverse < 0 ? 1 : startUniverse;
    int channel = startChannel < 0 ? 1 : startChannel;
    for (const DmxVariableGroupRow& group : mLayer.groups)
    {
        // A variable in DMX that takes no channel has no row and no address: the one after it
        // is at the channel the program reads it from.
        if (!group.TakesChannels()) continue;
        StartRow();
        DrawCell(Col_Name, group.name, mBold);
        for (const DmxVariableRow& v : group.variables)
        {
            if (!v.TakesChannels()) continue;
            // One row per component the variable is read as, each of the variable's width: a
            // camera keeps more curves than the eleven components it takes from DMX.
            const int perComponent = std::max(v.width, 1);
            const int components = std::max(v.channelCount / perComponent, 1);
            for (int c = 0; c < components; ++c)
            {
                StartRow();
                // The name stands on the first row only, so the rows below it read as parts of the
                // same variable.
                if (c == 0) DrawCell(Col_Name, v.name, mRegular);
                DrawCell(Col_Type, v.typeName.substr(0, 4), mRegular);
                DrawCell(Col_Uni, std::to_string(universe), mRegular);
                DrawCell(Col_Ch, std::to_string(channel), mRegular);
                // Moves on only after this row's address is drawn. From universe 1, channel 511, a
                // width of 2 gives 513, which is carried over to universe 2, channel 1.
                AdvanceDmxAddress(universe, channel, perComponent);
                DrawCell(Col_Bits, std::to_string(perComponent * 8), mRegular);
                DrawCell(Col_Chs, std::to_string(perComponent), mRegular);
                // There may be fewer triples than components; the rows past the last one leave
                // Min, Max and Def blank.
                if (c < static_cast<int>(v.sheetTexts.size()))
                {
                    const auto& texts = v.sheetTexts[static_cast<size_t>(c)];
                    DrawCell(Col_Min, texts[0], mRegular);
                    DrawCell(Col_Max, texts[1], mRegular);
                    DrawCell(Col_Def, texts[2], mRegular);
                }
            }
        }
    }
    DecoratePages();
    // A failed save reaches OnPdfError as well, so mFailed covers it in the return value below.
    if (!mFailed) HPDF_SaveToFile(mDoc, file.string().c_str());
    // Frees the pages, fonts and images with the document, so the handles kept here are dropped
    // after it.
    HPDF_Free(mDoc);
    mDoc = nullptr;
    mPage = nullptr;
    mPages.clear();
    return !mFailed;
}

void RunPersonalityPdfExport(const LayerDmxSnapshot& layer, const std::string& projectName, std::atomic<int32_t>& state)
{
    const fs::path file = PersonalityPdfPath();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Removed first, so that a failed export does not leave the earlier sheet to be taken for the
    // new one. A missing file is no error, and a failed removal only logs a warning.
    fs::remove(file, ec);
    if (ec) LogMessage("DMX", LogLevel_Warning, "Could not remove the previous personality sheet %s", file.string().c_str());
    DMXPersonalityPdf sheet(layer, projectName, DMXPersonalityPdf::Timestamp());
    // Stored last, once the file is closed: 2 for a written sheet, 3 for a failure.
    state.store(sheet.Write(file) ? 2 : 3);
}
