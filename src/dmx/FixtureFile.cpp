/*
 * Turns fixture models into XML text and back, and moves that text to and from disk. Loading runs
 * from the file-size check through the XML parse to a copy of the model, which replaces the
 * caller's model only once the whole document has been accepted. Saving builds a document tree,
 * prints it to a string and writes it after the folder is known to exist. Both directions must
 * agree on element names and nesting, and on DMX order entries being zero-based positions in the
 * pixel list.
 */
#include "dmx/FixtureFile.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/TextFileWriter.h"
#include "platform/OutsideXml.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using XmlNode = rapidxml::xml_node<char>;
using XmlDocument = rapidxml::xml_document<char>;

namespace
{
// A read that stops at the first fault; the fault is logged once by the caller.
struct FixtureReader
{
    // Held by reference, so the string handed in must outlive the reader.
    const std::string& source;
    // Empty means no fault so far. Child, Integer and Float write it only while it is empty, so
    // the first problem found is the one reported.
    std::string fault;

    // A null parent gives a null child, so lookups can be chained without a check after each. If
    // product is missing, the fault reads "no element fixture/product", and the failed lookups of
    // its children leave that text alone.
    const XmlNode* Child(const XmlNode* parent, const char* name, const char* path)
    {
        const XmlNode* child = parent ? parent->first_node(name) : nullptr;
        if (!child && fault.empty()) fault = std::string("no element ") + path;
        return child;
    }
    // Like C's atol, but a number outside 32 bits is a fault rather than a wrapped value.
    bool Integer(const char* text, int32_t& out, const char* what)
    {
        // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
        // earlier call would reject a good number.
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        // The comparison is made on the wide type: 2147483648 arrives whole and is refused, where
        // a cast made first would have changed it.
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        {
            if (fault.empty()) fault = std::string(what) + " out of range";
            return false;
        }
        out = static_cast<int32_t>(value);
        return true;
    }
    // Like C's atof; a value that is not finite (or not a float) is a fault.
    bool Float(const char* text, float& out, const char* what)
    {
        const double value = std::atof(text);
        // atof accepts "nan" and "inf", which the first test stops. The limit sits a little under
        // the largest float, about 3.4e38, so the cast below stays in range.
        if (!std::isfinite(value) || std::fabs(value) > 3.0e38)
        {
            if (fault.empty()) fault = std::string(what) + " is not a finite number";
            return false;
        }
        out = static_cast<float>(value);
        return true;
    }
};

// Case matters, so "rgb" is refused. A letter may repeat, as in "RRGB".
bool IsCustomLetter(char c) { return c == 'R' || c == 'G' || c == 'B' || c == 'W' || c == 'A' || c == 'Y'; }

// Fills m field by field and may return false halfway, leaving it partly changed, so callers must
// pass a copy they can throw away. Pixels are read before the DMX order because each order entry
// is checked against the finished pixel list.
bool ReadInto(const XmlNode* root, FixtureModel& m, FixtureReader& r)
{
    const XmlNode* fixture = r.Child(root, "fixture", "fixture");
    const XmlNode* manufacturer = r.Child(fixture, "manufacturer", "fixture/manufacturer");
    const XmlNode* manufacturerName = r.Child(manufacturer, "name", "manufacturer/name");
    const XmlNode* date = r.Child(manufacturer, "dateofcreation", "manufacturer/dateofcreation");
    const XmlNode* product = r.Child(fixture, "product", "fixture/product");
    const XmlNode* productName = r.Child(product, "name", "product/name");
    const XmlNode* shape = r.Child(product, "shape", "product/shape");
    const XmlNode* columns = r.Child(product, "gridcolumns", "product/gridcolumns");
    const XmlNode* rows = r.Child(product, "gridrows", "product/gridrows");
    const XmlNode* reference = r.Child(product, "objreference", "product/objreference");
    const XmlNode* pixel = r.Child(product, "pixel", "product/pixel");
    const XmlNode* type = r.Child(pixel, "type", "pixel/type");
    const XmlNode* notes = r.Child(product, "notes", "product/notes");
    const XmlNode* properties = r.Child(fixture, "properties", "fixture/properties");
    const XmlNode* panel = r.Child(properties, "panel", "properties/panel");
    const XmlNode* width = r.Child(panel, "width", "panel/width");
    const XmlNode* height = r.Child(panel, "height", "panel/height");
    const XmlNode* pixels = r.Child(fixture, "pixels", "fixture/pixels");
    const XmlNode* order = r.Child(fixture, "order", "fixture/order");
    // The single check for all lookups above. Past this point each of those pointers is non-null
    // and is used without a further test.
    if (!r.fault.empty()) return false;

    m.manufacturerName = manufacturerName->value();
    m.dateOfCreation = date->value();
    m.productName = productName->value();
    // Text that matches no known shape is not a fault: the shape m came in with stays.
    const std::string shapeText = shape->value();
    if (shapeText == "grid") m.shape = FixtureShape_Grid;
    else if (shapeText == "circle") m.shape = FixtureShape_Circle;
    else if (shapeText == "custom") m.shape = FixtureShape_Custom;
    if (!r.Integer(columns->value(), m.columns, "product/gridcolumns")) return false;
    if (!r.Integer(rows->value(), m.rows, "product/gridrows")) return false;
    m.objectReference = reference->value();

    // The method element is optional. When it is missing, or its text is not in the table,
    // whiteMethod keeps its earlier value.
    if (const XmlNode* method = pixel->first_node("method"))
        for (int i = 0; i < kPixelCalcMethodCount; ++i)
            if (std::strcmp(method->value(), DMXPixelCalcMethodTable[i].name) == 0)
                m.whiteMethod = static_cast<DMXPixelCalcMethod_>(i);
    const std::string typeText = type->value();
    // Counts through the enum, so the pixel types must stay consecutive from RGB to CUSTOM. Text
    // matching none of them leaves pixelType as it was.
    for (int t = FixturePixelType_RGB; t <= FixturePixelType_CUSTOM; ++t)
    {
        if (typeText != FixturePixelTypeText(static_cast<FixturePixelType>(t))) continue;
        if (t == FixturePixelType_CUSTOM)
        {
            // Looked up here and not with the others because only the custom type requires this
            // element.
            const XmlNode* custom = r.Child(pixel, "order", "pixel/order");
            if (!custom) return false;
            // An empty order is a pixel of no channels, as the editor's "Number of bytes" 0 saves it.
            const std::string letters = custom->value();
            if (letters.size() > kFixtureMaxCustomBytes)
            {
                r.fault = "pixel/order holds " + std::to_string(letters.size()) + " channels (0 to " +
                          std::to_string(kFixtureMaxCustomBytes) + " are taken)";
                return false;
            }
            for (char c : letters)
                if (!IsCustomLetter(c))
                {
                    r.fault = "pixel/order holds a channel other than R, G, B, W, A or Y";
                    return false;
                }
            m.customOrder = letters;
            m.numberOfBytes = static_cast<int32_t>(letters.size());
        }
        m.pixelType = static_cast<FixturePixelType>(t);
    }
    m.notes = notes->value();
    if (!r.Float(width->value(), m.width, "panel/width")) return false;
    if (!r.Float(height->value(), m.height, "panel/height")) return false;
    // A panel of no size (or of a negative one) has no place for its pixels: the editor would
    // draw nothing, or the panel mirrored with every move running the other way.
    if (!(m.width > 0.0f) || !(m.height > 0.0f))
    {
        // When both sides are bad, the width is the one named.
        r.fault = std::string(m.width > 0.0f ? "panel/height" : "panel/width") + " is not above 0";
        return false;
    }

    // Only pixel elements are pixels; anything else under pixels is passed over.
    std::vector<FixturePixel> list;
    int pastTheEdges = 0;
    for (const XmlNode* p = pixels->first_node("pixel"); p; p = p->next_sibling("pixel"))
    {
        // Tested before the pixel is added, so exactly kFixtureMaxPixels are accepted and the next
        // one fails the read.
        if (list.size() >= kFixtureMaxPixels)
        {
            r.fault = "more than " + std::to_string(kFixtureMaxPixels) + " pixels";
            return false;
        }
        const rapidxml::xml_attribute<char>* id = p->first_attribute("i");
        const XmlNode* rx = p->first_node("rx");
        const XmlNode* ry = p->first_node("ry");
        if (!id || !rx || !ry)
        {
            // The list size is the zero-based position of the pixel being read, so the first one
            // is reported as "pixel 0".
            r.fault = "pixel " + std::to_string(list.size()) + " lacks " + (!id ? "attribute i" : !rx ? "rx" : "ry");
            return false;
        }
        FixturePixel pixelRecord;
        // The id is stored as given and not compared with the others. The DMX order does not use
        // it: entry 2 means the third pixel element, whatever its i attribute says.
        if (!r.Integer(id->value(), pixelRecord.id, "pixel attribute i")) return false;
        if (!r.Float(rx->value(), pixelRecord.x, "pixel/rx") || !r.Float(ry->value(), pixelRecord.y, "pixel/ry"))
            return false;
        // A pixel lies on its panel (-0.5 to 0.5 of its width and height): one past an edge is
        // held at the edge, where the editor's moves of a selection holding it, which keep
        // every selected pixel on the panel, pushed the others back by its whole distance.
        const float heldX = std::clamp(pixelRecord.x, -0.5f, 0.5f);
        const float heldY = std::clamp(pixelRecord.y, -0.5f, 0.5f);
        // clamp returns an in-range value unchanged, so exact comparison is enough. A pixel past
        // two edges counts once.
        if (heldX != pixelRecord.x || heldY != pixelRecord.y) ++pastTheEdges;
        pixelRecord.x = heldX;
        pixelRecord.y = heldY;
        list.push_back(pixelRecord);
    }
    if (pastTheEdges > 0)
        LogMessage("Fixture", LogLevel_Warning, "%s: %d pixels lie past the panel's edges; held at the edges.",
                   r.source.c_str(), pastTheEdges);

    // The DMX order: an entry naming no pixel, or one named before, would give a channel to
    // nothing or two channels' worth to one pixel; such entries are dropped.
    std::vector<int32_t> dmxOrder;
    int dropped = 0;
    // With three pixels, "0;2;;2;9" gives the order 0, 2: the empty entry is skipped silently,
    // while the second 2 and the 9 are counted as dropped. Pixel 2 gets orderIndex 1, and pixel 1
    // stays out of the order.
    const char* at = order->value();
    while (*at)
    {
        const char* end = std::strchr(at, ';');
        const std::string entry = end ? std::string(at, end) : std::string(at);
        // Steps past the separator, or onto the terminating zero after the last entry, so the loop
        // ends with or without a trailing semicolon.
        at = end ? end + 1 : at + entry.size();
        if (entry.empty()) continue;
        int32_t index = 0;
        errno = 0;
        const long long value = std::strtoll(entry.c_str(), nullptr, 10);
        // The range tests must come before the list lookup, which would otherwise index outside
        // the list. The connected flag doubles as the mark that an earlier entry took this pixel.
        if (errno == ERANGE || value < 0 || value >= static_cast<long long>(list.size()) ||
            list[static_cast<size_t>(value)].connected)
        {
            ++dropped;
            continue;
        }
        index = static_cast<int32_t>(value);
        list[index].connected = true;
        // Taken before the push, so the size is the slot about to be filled, and
        // dmxOrder[orderIndex] leads back to this pixel.
        list[index].orderIndex = static_cast<int32_t>(dmxOrder.size());
        dmxOrder.push_back(index);
    }
    if (dropped > 0)
        LogMessage("Fixture", LogLevel_Warning, "%s: %d DMX order entries name no pixel or a pixel twice; dropped.",
                   r.source.c_str(), dropped);
    m.pixels = std::move(list);
    m.dmxOrder = std::move(dmxOrder);
    return true;
}

std::string FloatText(float value)
{
    char text[64];
    // Nine significant digits are enough for any float to read back as the same value; 0.1f is
    // written as 0.100000001.
    std::snprintf(text, sizeof text, "%.*g", 9, static_cast<double>(value));
    return text;
}

// RapidXML nodes keep pointers and do not copy text. The value is therefore copied into the
// document's own pool, which lets callers pass temporaries such as std::to_string results. The
// name is not copied and must outlive the document, as string literals do.
XmlNode* Add(XmlDocument& doc, XmlNode* parent, const char* name, const std::string& value = std::string())
{
    // An empty value is passed as null and leaves the element without text. The name length of 0
    // makes RapidXML measure the name itself.
    XmlNode* node = doc.allocate_node(rapidxml::node_element, name,
                                      value.empty() ? nullptr : doc.allocate_string(value.c_str(), value.size() + 1),
                                      0, value.size());
    parent->append_node(node);
    return node;
}
}  // namespace

bool ReadFixtureModelXml(const std::string& text, FixtureModel* model, const std::string& source)
{
    if (!model) return false;
    if (text.size() > kFixtureFileMaxBytes)
    {
        LogMessage("Fixture", LogLevel_Warning, "%s: fixture file of %zu bytes is larger than %zu bytes; not read.",
                   source.c_str(), text.size(), kFixtureFileMaxBytes);
        return false;
    }
    // RapidXML parses in place and needs a terminating zero; a zero inside the text ends it.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    // The parsed nodes point into buffer, so buffer has to stay alive and unresized for as long as
    // doc is used.
    XmlDocument doc;
    vxplatform::XmlParseFailure failure;
    if (!vxplatform::ParseOutsideXml(doc, buffer.data(), &failure))
    {
        LogMessage("Fixture", LogLevel_Warning, "%s: not readable as XML at offset %zu (%s).", source.c_str(),
                   failure.offset, failure.reason.c_str());
        return false;
    }
    // Starting from the caller's model carries over whatever the file does not hold, such as the
    // template name and file path. A failed read discards this copy with its half-filled fields.
    FixtureModel read = *model;
    FixtureReader reader{source, {}};
    if (!ReadInto(&doc, read, reader))
    {
        LogMessage("Fixture", LogLevel_Warning, "%s: not a fixture file (%s).", source.c_str(), reader.fault.c_str());
        return false;
    }
    read.stored = true;
    *model = std::move(read);
    return true;
}

bool LoadFixtureModelFromFile(const fs::path& path, FixtureModel* model)
{
    if (!model) return false;
    std::error_code ec;
    // Asked first so that an oversized file is refused without being loaded. If the size cannot be
    // had, the read below decides, and ReadFixtureModelXml checks the length of the text again.
    const auto size = fs::file_size(path, ec);
    if (!ec && size > kFixtureFileMaxBytes)
    {
        LogMessage("Fixture", LogLevel_Warning, "%s: fixture file of %llu bytes is larger than %zu bytes; not read.",
                   path.string().c_str(), static_cast<unsigned long long>(size), kFixtureFileMaxBytes);
        return false;
    }
    std::string text;
    if (!ReadTextFile(path, text)) return false;
    return ReadFixtureModelXml(text, model, path.string());
}

std::string WriteFixtureModelXml(const FixtureModel& m)
{
    XmlDocument doc;
    XmlNode* fixture = Add(doc, &doc, "fixture");
    XmlNode* manufacturer = Add(doc, fixture, "manufacturer");
    Add(doc, manufacturer, "name", m.manufacturerName);
    Add(doc, manufacturer, "dateofcreation", m.dateOfCreation);
    XmlNode* product = Add(doc, fixture, "product");
    Add(doc, product, "name", m.productName);
    const char* shape = FixtureShapeText(m.shape);
    Add(doc, product, "shape", shape ? shape : "grid");
    Add(doc, product, "gridrows", std::to_string(m.rows));
    Add(doc, product, "gridcolumns", std::to_string(m.columns));
    Add(doc, product, "objreference", m.objectReference);
    XmlNode* pixel = Add(doc, product, "pixel");
    const char* type = FixturePixelTypeText(m.pixelType);
    Add(doc, pixel, "type", type ? type : "RGB");
    // Only these types get a method element; the reader accepts its absence for any type.
    if (m.pixelType == FixturePixelType_RGBW || m.pixelType == FixturePixelType_BGRW || m.pixelType == FixturePixelType_W)
    {
        // Keeps the table index in bounds: a method outside the table is written as entry 0.
        const int method = m.whiteMethod >= 0 && m.whiteMethod < kPixelCalcMethodCount ? m.whiteMethod : 0;
        Add(doc, pixel, "method", DMXPixelCalcMethodTable[method].name);
    }
    // Written even when customOrder is empty, because the reader rejects a custom pixel that has
    // no order element.
    if (m.pixelType == FixturePixelType_CUSTOM) Add(doc, pixel, "order", m.customOrder);
    Add(doc, product, "notes", m.notes);
    XmlNode* panel = Add(doc, Add(doc, fixture, "properties"), "panel");
    Add(doc, panel, "width", FloatText(m.width));
    Add(doc, panel, "height", FloatText(m.height));
    XmlNode* pixels = Add(doc, fixture, "pixels");
    // List order must be kept, since the dmxOrder entries written below are positions in this
    // list.
    for (const FixturePixel& p : m.pixels)
    {
        XmlNode* node = Add(doc, pixels, "pixel");
        const std::string id = std::to_string(p.id);
        node->append_attribute(doc.allocate_attribute("i", doc.allocate_string(id.c_str(), id.size() + 1), 0, id.size()));
        Add(doc, node, "rx", FloatText(p.x));
        Add(doc, node, "ry", FloatText(p.y));
    }
    std::string order;
    for (size_t k = 0; k < m.dmxOrder.size(); ++k)
    {
        // The separator goes before each entry but the first, so 4, 0, 2 becomes "4;0;2".
        if (k) order += ';';
        order += std::to_string(m.dmxOrder[k]);
    }
    Add(doc, fixture, "order", order);
    std::string text;
    rapidxml::print(std::back_inserter(text), doc, 0);
    return text;
}

fs::path FixturesFolder() { return GetProgramDataPath() / "fixtures"; }

bool SaveFixtureModelToFile(const fs::path& path, FixtureModel* model)
{
    if (!model) return false;
    const fs::path folder = path.parent_path();
    std::error_code ec;
    // A bare file name has an empty parent and needs no folder. Creation is tried only when the
    // folder is not already there.
    const bool folderReady = folder.empty() || fs::is_directory(folder, ec) || CreateDirectoriesLogged(folder);
    if (!folderReady || !WriteTextFile(path, WriteFixtureModelXml(*model)))
    {
        LogMessage("Fixture", LogLevel_Error, "Failed to save fixture to file \"%s\".", path.string().c_str());
        return false;
    }
    LogMessage("Fixture", LogLevel_Info, "Fixture saved.");
    // Reached only after the write succeeded; a failed save leaves the flag as it was.
    model->stored = true;
    return true;
}

// The target comes from templateName alone and the model's own file path is not consulted. To
// write a model back to a file elsewhere, call SaveFixtureModelToFile with that path.
bool SaveFixtureModel(const std::string& templateName, FixtureModel* model)
{
    if (!model) return false;
    LogMessage("Fixture", LogLevel_Info, "Saving fixture model to \"%s\".", templateName.c_str());
    // The extension is appended as text, so a dot in the name survives: "Spot 1.5" becomes "Spot
    // 1.5.xml".
    return SaveFixtureModelToFile(FixturesFolder() / (templateName + ".xml"), model);
}
