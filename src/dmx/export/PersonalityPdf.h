// The DMX personality sheet of a layer: a PDF (libharu) with the layer's name, the time of the
// export, the project name, start and end address and one table row per DMX channel group of
// its variables, written to "DMXPersonality.pdf" in the program-data "cache" folder.
#pragma once

#include "dmx/export/GdtfSnapshot.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <hpdf.h>
#include <string>
#include <vector>

std::filesystem::path PersonalityPdfPath();

// 0 header, 1 footer, 2 logo: the sheet's image resource; empty path for any other value.
std::filesystem::path PersonalityImagePath(int which);

class DMXPersonalityPdf
{
public:
    // timestamp: the local time text shown in the info block and the footers.
    DMXPersonalityPdf(LayerDmxSnapshot layer, std::string projectName, std::string timestamp);

    // Builds the sheet and saves it to file. False after any library error (logged once as
    // "Failed to create PDF document.").
    bool Write(const std::filesystem::path& file);
    int PageCount() const { return static_cast<int>(mPages.size()); }

    // The local time in the sheet's format ("%d %b %Y, %I:%M:%S %p").
    static std::string Timestamp();

private:
    static void OnPdfError(HPDF_STATUS error, HPDF_STATUS detail, void* user);
    void MeasureColumns(int& endUniverse, int& endChannel);
    void FitColumns();
    void DrawAddress(int universe, int channel);
    void DrawTableHeader();
    void DrawRowBox();
    void DrawCell(size_t column, const std::string& text, HPDF_Font font);
    void StartRow();
    void DecoratePages();
    HPDF_Page AddPage();
    float TextWidth(HPDF_Font font, float size, const std::string& text) const;
    std::string FitText(const std::string& text, float width) const;

    LayerDmxSnapshot mLayer;
    std::string mProject;
    std::string mTimestamp;
    std::vector<std::string> mHeaders;
    std::vector<float> mWidths;
    HPDF_Doc mDoc = nullptr;
    HPDF_Page mPage = nullptr;
    std::vector<HPDF_Page> mPages;
    HPDF_Font mRegular = nullptr;
    HPDF_Font mBold = nullptr;
    float mHeight = 0.0f;
    float mWidth = 0.0f;
    float mY = 0.0f;
    int mRow = 0;
    bool mFailed = false;
};

// The worker's body: writes the sheet of the copied layer and sets state to 2 when it was
// written, 3 when it failed. Any older sheet is removed first, so a failed export never leaves
// another layer's sheet behind as if it were this one.
void RunPersonalityPdfExport(const LayerDmxSnapshot& layer, const std::string& projectName, std::atomic<int32_t>& state);
