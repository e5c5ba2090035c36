// Fixture files and fixture placement CSV from hostile bytes. The first byte chooses the
// reader: even, the fixture-file reader; odd, the placement CSV (its next bit the delimiter).
// A fixture the reader takes must keep its own rules (order entries name distinct pixels whose
// order index is their place in the order) and must read back the same once written; a refused
// text must leave the model as it was. A placement row must hold finite numbers and the preview
// must count every line once.
#include "dmx/FixtureFile.h"
#include "dmx/FixturePlacementCsv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void CheckFixture(const FixtureModel& m)
{
    std::vector<int> seen(m.pixels.size(), 0);
    for (size_t k = 0; k < m.dmxOrder.size(); ++k)
    {
        const int p = m.dmxOrder[k];
        if (p < 0 || static_cast<size_t>(p) >= m.pixels.size() || seen[p]++) std::abort();
        if (!m.pixels[p].connected || m.pixels[p].orderIndex != static_cast<int>(k)) std::abort();
    }
    for (size_t p = 0; p < m.pixels.size(); ++p)
        if (!seen[p] && (m.pixels[p].connected || m.pixels[p].orderIndex != -1)) std::abort();
    if (m.pixels.size() > kFixtureMaxPixels) std::abort();
    if (m.GetBytesPerPixel() < 0 || m.GetBytesPerPixel() > static_cast<int>(kFixtureMaxCustomBytes)) std::abort();
    if (!std::isfinite(m.width) || !std::isfinite(m.height)) std::abort();
}

void FuzzFixture(const std::string& text)
{
    FixtureModel model;
    model.productName = "before";
    if (!ReadFixtureModelXml(text, &model, "fuzz"))
    {
        if (model.productName != "before" || model.stored) std::abort();
        return;
    }
    CheckFixture(model);
    // A text of white space alone (an entity such as &#32;) is read as it stands but prints as an
    // empty element, so the copy is compared from its first read-back on.
    FixtureModel again;
    if (!ReadFixtureModelXml(WriteFixtureModelXml(model), &again, "fuzz copy")) std::abort();
    CheckFixture(again);
    if (again.pixels.size() != model.pixels.size() || again.dmxOrder != model.dmxOrder) std::abort();
    const std::string written = WriteFixtureModelXml(again);
    FixtureModel third;
    if (!ReadFixtureModelXml(written, &third, "fuzz copy") || WriteFixtureModelXml(third) != written) std::abort();
}

void FuzzPlacement(const std::string& text, char delimiter)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size())
    {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    int rows = 0;
    for (const std::string& line : lines)
    {
        FixturePlacementRow row;
        if (!ParseFixturePlacementLine(line, delimiter, row)) continue;
        ++rows;
        for (float v : row.position)
            if (!std::isfinite(v)) std::abort();
        for (float v : row.rotation)
            if (!std::isfinite(v)) std::abort();
    }
    const FixturePlacementPreview preview = PreviewFixturePlacement(lines, delimiter, {"A.xml"});
    int counted = preview.parseErrors;
    for (const auto& [key, count] : preview.found) counted += count;
    for (const auto& [key, count] : preview.missing) counted += count;
    if (counted != static_cast<int>(lines.size()) || counted - preview.parseErrors != rows) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) FuzzFixture(text);
    else FuzzPlacement(text, FixturePlacementDelimiter((data[0] >> 1) % 3));
    return 0;
}
