// Built-in workspace layouts, laid out as tables: windows (after "Main dock space"), dock nodes
// (parent 0xE3F0A7A5 is the dock space), open windows. The "Selected=" values are tab ids of
// window names, so the titles must stay as the registry has them.
#include "ui/workspace/BuiltinLayouts.h"

#include "ui/WindowRegistryTable.h"

#include <initializer_list>
#include <vector>

namespace {

// One docked window. Position, size and dock id are kept as text because they are written out
// unchanged.
struct WindowRow
{
    // Row in kWindowRegistryRows, from which the title is taken.
    int registryIndex;
    const char* pos;
    const char* size;
    // The dock node's id, then the window's tab position in it: "0x00000009,1" is the second tab
    // of node 9.
    const char* dockId;
    // A null pointer leaves the element out.
    const char* split;  // only the timeline editor has one
};

// One dock node. In the tables a parent's row stands before those of its children, and Assemble
// keeps that order.
struct NodeRow
{
    const char* id;
    const char* parent;
    const char* size;
    // ImGui's node settings as text: Split=X puts the two children side by side, Split=Y one above
    // the other.
    const char* args;
};

// Everything in which one built-in layout differs from another; the rest is fixed in Assemble.
struct LayoutTable
{
    std::vector<WindowRow> windows;
    std::vector<NodeRow> nodes;
    // Registry indices again, written as numbers: 19 is the timeline editor.
    std::vector<int> opened;
    const char* toolbarTools;
};

// These numbers select the title and also appear in the "opened" list, so they must follow the row
// order of kWindowRegistryRows. A row inserted there shifts the ones after it.
enum : int
{
    CanvasMaps = 0, OutputMaps = 1, Console = 8, Performance = 13, SendFeedback = 17, CueList = 18,
    TimelineEditor = 19, Viewport = 20, Properties = 21, Objects = 22, Assets = 23, Thumbnails = 24,
    Timelines = 30, Canvases = 44,
};

// Viewport, timelines and timeline editor are stacked on the left, with two tab groups on the
// right. The rectangles tile the 1920 x 995 dock space with gaps of 2: 1369 + 2 + 549 = 1920
// across, and 512 + 2 + 210 + 2 + 269 = 995 down the left side. SendFeedback has a place in node A
// but is not among the opened windows.
const LayoutTable& BasicTable()
{
    static const LayoutTable table{
        {
            {Viewport,       "0,22",     "1369,512", "0x00000002,0", nullptr},
            {Objects,        "1371,22",  "549,512",  "0x00000009,1", nullptr},
            {Assets,         "1371,22",  "549,512",  "0x00000009,0", nullptr},
            {Properties,     "1371,536", "549,481",  "0x0000000A,0", nullptr},
            {TimelineEditor, "0,748",    "1369,269", "0x00000007,0", "0.566424"},
            {SendFeedback,   "1477,535", "443,482",  "0x0000000A,1", nullptr},
            {Timelines,      "0,536",    "1369,210", "0x00000008,0", nullptr},
            {Thumbnails,     "1371,22",  "549,512",  "0x00000009,3", nullptr},
            {Canvases,       "1371,22",  "549,512",  "0x00000009,2", nullptr},
        },
        {
            {"0x00000003", "0xE3F0A7A5", "1369,1117", "Split=X"},
            {"0x00000005", "0x00000003", "470,716",   "Split=X Selected=0xA61EF2E2"},
            {"0x0000000B", "0x00000005", "624,645",   "Split=Y Selected=0xA61EF2E2"},
            {"0x00000001", "0x0000000B", "1328,724",  "Split=Y Selected=0xA61EF2E2"},
            {"0x00000002", "0x00000001", "1475,512",  "CentralNode=1 HiddenTabBar=1 Selected=0xA8041057"},
            {"0x00000008", "0x00000001", "1475,210",  "Selected=0x9C26DF79"},
            {"0x00000007", "0x0000000B", "1328,269",  "HiddenTabBar=1 Selected=0x3357E8F7"},
            {"0x0000000C", "0x00000005", "283,645",   "Selected=0x24B2E94A"},
            {"0x00000006", "0x00000003", "971,716",   "Selected=0x41D52E93"},
            {"0x00000004", "0xE3F0A7A5", "549,1117",  "Split=Y Selected=0x8D5F32E9"},
            {"0x00000009", "0x00000004", "947,513",   "Selected=0x5499F01E"},
            {"0x0000000A", "0x00000004", "947,482",   "Selected=0x09435BC7"},
        },
        {19, 20, 21, 22, 23, 24, 30, 44},
        "Show",
    };
    return table;
}

// The same left stack, narrower at 1225, beside a wider right column of 693. Cue list, performance
// and console share the upper right node, with the properties below. Thumbnails and SendFeedback
// have places here but are not opened.
const LayoutTable& PlaybackTable()
{
    static const LayoutTable table{
        {
            {Viewport,       "0,22",     "1225,437", "0x00000002,0", nullptr},
            {Properties,     "1227,588", "693,429",  "0x00000003,0", nullptr},
            {TimelineEditor, "0,713",    "1225,304", "0x00000007,0", "0.634930"},
            {SendFeedback,   "1477,535", "443,482",  "0x00000009,1", nullptr},
            {Timelines,      "0,461",    "1225,250", "0x00000008,0", nullptr},
            {Thumbnails,     "1227,22",  "693,587",  "0x00000004,0", nullptr},
            {Console,        "1227,22",  "693,564",  "0x00000004,2", nullptr},
            {Performance,    "1227,22",  "693,564",  "0x00000004,1", nullptr},
            {CueList,        "1227,22",  "693,564",  "0x00000004,0", nullptr},
        },
        {
            {"0x00000009", "0xE3F0A7A5", "1225,995", "Split=X"},
            {"0x00000005", "0x00000009", "470,716",  "Split=X Selected=0xA61EF2E2"},
            {"0x0000000B", "0x00000005", "624,645",  "Split=Y Selected=0xA61EF2E2"},
            {"0x00000001", "0x0000000B", "1328,689", "Split=Y Selected=0xA61EF2E2"},
            {"0x00000002", "0x00000001", "1561,437", "CentralNode=1 HiddenTabBar=1 Selected=0xA8041057"},
            {"0x00000008", "0x00000001", "1561,250", "Selected=0x9C26DF79"},
            {"0x00000007", "0x0000000B", "1328,304", "HiddenTabBar=1 Selected=0x3357E8F7"},
            {"0x0000000C", "0x00000005", "283,645",  "Selected=0x24B2E94A"},
            {"0x00000006", "0x00000009", "971,716",  "Selected=0x41D52E93"},
            {"0x0000000A", "0xE3F0A7A5", "693,995",  "Split=Y Selected=0x09435BC7"},
            {"0x00000004", "0x0000000A", "693,564",  "Selected=0xBD0A0A87"},
            {"0x00000003", "0x0000000A", "693,429",  "Selected=0x09435BC7"},
        },
        // The stored text lists the seven windows twice; opening is idempotent.
        {8, 13, 18, 19, 20, 21, 30, 8, 13, 18, 19, 20, 21, 30},
        "Hide",
    };
    return table;
}

// Here the viewport shares its node with the canvas maps and output maps as tabs 1 and 2, so that
// node has no HiddenTabBar, unlike in the other two layouts. The right column is nested one level
// deeper: node 4 splits into D and E, and D into the upper and lower tab groups. Console and
// SendFeedback have places but are not opened.
const LayoutTable& MappingTable()
{
    static const LayoutTable table{
        {
            {Viewport,       "0,22",     "1369,584", "0x00000002,0", nullptr},
            {Objects,        "1371,22",  "549,584",  "0x00000009,1", nullptr},
            {Assets,         "1371,22",  "549,584",  "0x00000009,0", nullptr},
            {Properties,     "1371,608", "549,409",  "0x0000000A,0", nullptr},
            {TimelineEditor, "0,790",    "1369,227", "0x00000007,0", "0.334309"},
            {SendFeedback,   "1477,535", "443,482",  "0x00000004,1", nullptr},
            {Timelines,      "0,608",    "1369,180", "0x00000008,0", nullptr},
            {Thumbnails,     "1371,22",  "549,584",  "0x00000009,3", nullptr},
            {Console,        "1430,396", "490,613",  "0x0000000A,1", nullptr},
            {OutputMaps,     "0,22",     "1369,584", "0x00000002,2", nullptr},
            {CanvasMaps,     "0,22",     "1369,584", "0x00000002,1", nullptr},
            {Canvases,       "1371,22",  "549,584",  "0x00000009,2", nullptr},
        },
        {
            {"0x00000003", "0xE3F0A7A5", "1369,1117", "Split=X"},
            {"0x00000005", "0x00000003", "470,716",   "Split=X Selected=0xA61EF2E2"},
            {"0x0000000B", "0x00000005", "624,645",   "Split=Y Selected=0xA61EF2E2"},
            {"0x00000001", "0x0000000B", "1328,766",  "Split=Y Selected=0xA61EF2E2"},
            {"0x00000002", "0x00000001", "1475,584",  "CentralNode=1 Selected=0xAFFC00B2"},
            {"0x00000008", "0x00000001", "1475,180",  "Selected=0x9C26DF79"},
            {"0x00000007", "0x0000000B", "1328,227",  "HiddenTabBar=1 Selected=0x3357E8F7"},
            {"0x0000000C", "0x00000005", "283,645",   "Selected=0x24B2E94A"},
            {"0x00000006", "0x00000003", "971,716",   "Selected=0x41D52E93"},
            {"0x00000004", "0xE3F0A7A5", "549,1117",  "Split=Y Selected=0x8D5F32E9"},
            {"0x0000000D", "0x00000004", "672,439",   "Split=Y Selected=0xAB748612"},
            {"0x00000009", "0x0000000D", "797,584",   "Selected=0xA6865CEA"},
            {"0x0000000A", "0x0000000D", "797,409",   "Selected=0x09435BC7"},
            {"0x0000000E", "0x00000004", "672,238",   "Selected=0xCEAA9EEE"},
        },
        {0, 1, 19, 20, 21, 22, 23, 24, 30, 44},
        "Hide",
    };
    return table;
}

// One line, a tab between elements.
class OneLineXml
{
public:
    // Names and values are not escaped, so they must not contain markup characters. Nesting is not
    // checked either: the caller has to pair each Open with its Close.
    void Open(const char* name) { Add(std::string("<") + name + ">"); }
    void Close(const char* name) { Add(std::string("</") + name + ">"); }
    // Added as a single item, so no tab gets between the tags and the value.
    void Element(const char* name, const std::string& value) { Add(std::string("<") + name + ">" + value + "</" + name + ">"); }
    std::string Text() const { return text_; }

private:
    void Add(const std::string& item)
    {
        // The tab goes in front of every item but the first, so the text neither starts nor ends
        // with one: "<setup>", tab, "<windows>".
        if (!text_.empty())
            text_ += '\t';
        text_ += item;
    }
    std::string text_;
};

// Writes the four sections in a fixed order: windows, layout, opened, settings. The result depends
// on the table and the registry titles alone, so the same table gives the same text each time.
std::string Assemble(const LayoutTable& table)
{
    OneLineXml x;
    x.Open("setup");
    x.Open("windows");
    // The host of the dock space comes first and has no table row. Its rectangle matches the
    // layout's below, and the rows' positions count from the same screen origin: their topmost y
    // is 22 too, not 0.
    x.Open("window");
    x.Element("title", "Main dock space");
    x.Element("pos", "0,22");
    x.Element("size", "1920,995");
    x.Element("collapsed", "0");
    x.Element("nodeid", "");
    x.Close("window");
    for (const WindowRow& w : table.windows)
    {
        x.Open("window");
        // The index is used without a range check, so a row may only name an existing registry
        // entry.
        x.Element("title", kWindowRegistryRows[w.registryIndex].title);
        if (w.split)
            x.Element("split", w.split);
        x.Element("pos", w.pos);
        x.Element("size", w.size);
        x.Element("collapsed", "0");
        x.Element("nodeid", w.dockId);
        x.Close("window");
    }
    x.Close("windows");
    x.Open("layout");
    // The trailing blanks in these four values are written as they stand; whoever reads the text
    // has to cope with them.
    x.Element("title", "0x5A92E297 ");
    // The id that the top-level node rows name as their parent.
    x.Element("id", "0xE3F0A7A5 ");
    x.Element("pos", "0,22 ");
    x.Element("size", "1920,995 ");
    // Splits the dock space into the left and right columns, the two rows in each table that have
    // it as parent.
    x.Element("args", "Split=X");
    x.Open("nodes");
    for (const NodeRow& n : table.nodes)
    {
        x.Open("node");
        x.Element("id", n.id);
        x.Element("parent", n.parent);
        x.Element("size", n.size);
        x.Element("args", n.args);
        x.Close("node");
    }
    x.Close("nodes");
    x.Close("layout");
    x.Open("opened");
    for (int index : table.opened)
        x.Element("index", std::to_string(index));
    x.Close("opened");
    x.Open("settings");
    // These settings are the same for the three layouts, except toolbarTools, which the table
    // supplies.
    x.Element("canvasColumnCount", "5");
    x.Element("toolbarSettings", "Show");
    x.Element("toolbarTransform", "Show");
    x.Element("toolbarObjects", "Show");
    x.Element("toolbarOkul", "Hide");
    x.Element("toolbarTools", table.toolbarTools);
    x.Element("twoScreens", "False");
    x.Close("settings");
    x.Close("setup");
    return x.Text();
}

}  // namespace

// The tables are built once, on first use, but the text is assembled anew on each call.
std::string BuiltinLayoutBasic() { return Assemble(BasicTable()); }
std::string BuiltinLayoutPlayback() { return Assemble(PlaybackTable()); }
std::string BuiltinLayoutMapping() { return Assemble(MappingTable()); }

// Any index other than the playback and mapping ones, negative values included, gives the basic
// layout.
std::string BuiltinLayoutForIndex(int index)
{
    if (index == kBuiltinPlaybackIndex)
        return BuiltinLayoutPlayback();
    if (index == kBuiltinMappingIndex)
        return BuiltinLayoutMapping();
    return BuiltinLayoutBasic();
}

// The comparison is exact, including case. Unlike the lookup by index there is no fallback: an
// unknown name such as "basic" returns an empty string, by which a caller can tell that no
// built-in layout matched.
std::string BuiltinLayoutForName(const std::string& name)
{
    if (name == "Basic")
        return BuiltinLayoutBasic();
    if (name == "Playback")
        return BuiltinLayoutPlayback();
    if (name == "Mapping")
        return BuiltinLayoutMapping();
    return {};
}
