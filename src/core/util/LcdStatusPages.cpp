// The front panel's overview and hardware documents, written as one line of JSON each.
#include "core/util/LcdStatusPages.h"

#include "core/util/JsonWriter.h"

#include <cstdio>

namespace
{
void WriteSamples(JsonWriter& w, const char* key, const std::vector<LcdSample>& samples)
{
    bool any = false;
    for (const LcdSample& s : samples)
    {
        if (s[1] == -1) continue;
        if (!any)
        {
            w.Key(key);
            w.StartArray();
            any = true;
        }
        w.StartObject();
        w.Key("Temp");
        w.Int(s[0]);
        w.Key("Load");
        w.Int(s[1]);
        w.Key("Vram");
        w.Int(s[2]);
        w.EndObject();
    }
    if (any) w.EndArray();
}

int ColourByte(float c)
{
    // Components are 0..1; anything outside (a huge or infinite value from a file or a peer)
    // is kept to that range before it becomes a whole number, which a float beyond the range
    // of int cannot become; a NaN counts as 0.
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return static_cast<int>(c * 255.0f);
}
}  // namespace

std::string ShortenForDisplay(std::string_view text, size_t limit)
{
    if (text.size() <= limit) return std::string(text);
    size_t cut = limit;
    // Back up over continuation bytes (10xxxxxx) so that the cut lands before a character's
    // first byte; a run of stray continuation bytes longer than a character is cut as bytes.
    size_t back = cut;
    while (back > 0 && back + 4 > cut && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
    if ((static_cast<unsigned char>(text[back]) & 0xC0) != 0x80) cut = back;
    return std::string(text.substr(0, cut)) + "...";
}

bool WriteLcdOverviewPage(const LcdOverviewFacts& facts, std::string& text)
{
    if (!facts.hasLocalMachine) return false;
    std::string out;
    JsonWriter w(out, JsonWriter::UndoStyle());
    w.StartObject();
    w.Member("Source", "Overview");
    w.Key("Data");
    w.StartObject();
    w.Member("Name", facts.machineName);
    w.Member("IP", facts.dataAddress);
    char colour[16];
    std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", ColourByte(facts.colour[0]), ColourByte(facts.colour[1]),
                  ColourByte(facts.colour[2]));
    w.Member("Color", colour);
    w.Member("Project", ShortenForDisplay(facts.projectName.empty() ? std::string("Untitled") : facts.projectName));
    w.Key("Primary");
    w.Bool(!(facts.clusterEnabled && facts.localRole != 0));
    w.Key("Timelines");
    w.StartArray();
    const bool followsSync = facts.localRole != 0 && facts.syncSessionActive;
    for (auto group = facts.groups.rbegin(); group != facts.groups.rend(); ++group)
        for (auto t = group->rbegin(); t != group->rend(); ++t)
        {
            w.StartObject();
            w.Member("Name", ShortenForDisplay(t->name));
            w.Key("Playback");
            w.Int(t->playback);
            w.Key("Synced");
            w.Bool(followsSync || t->synced);
            char stamp[20];
            std::snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d", t->hours, t->minutes, t->seconds);
            w.Member("Timestamp", stamp);
            w.EndObject();
        }
    w.EndArray();
    w.EndObject();
    w.EndObject();
    text = std::move(out);
    return true;
}

bool WriteLcdHardwarePage(const std::vector<LcdSample>& cpus, const std::vector<LcdSample>& gpus,
                          const std::vector<LcdSample>& ram, std::string& text)
{
    std::string out;
    JsonWriter w(out, JsonWriter::UndoStyle());
    w.StartObject();
    w.Member("Source", "Hardware");
    w.Key("Data");
    w.StartObject();
    WriteSamples(w, "CPUs", cpus);
    WriteSamples(w, "GPUs", gpus);
    for (const LcdSample& s : ram)
    {
        if (s[1] == -1) continue;
        w.Key("RAM");
        w.StartArray();
        w.StartObject();
        w.Key("Load");
        w.Int(s[1]);
        w.Key("Vram");
        w.Int(s[2]);
        w.EndObject();
        w.EndArray();
        break;
    }
    w.EndObject();
    w.EndObject();
    text = std::move(out);
    return true;
}

LcdPageSources& GetLcdPageSources()
{
    static LcdPageSources sources;
    return sources;
}

bool WriteLcdOverviewPage(std::string& text)
{
    const auto& source = GetLcdPageSources().overview;
    if (!source) return false;
    LcdOverviewFacts facts;
    if (!source(facts)) return false;
    return WriteLcdOverviewPage(facts, text);
}

bool WriteLcdHardwarePage(std::string& text)
{
    std::vector<LcdSample> cpus, gpus, ram;
    if (const auto& source = GetLcdPageSources().hardware) source(cpus, gpus, ram);
    return WriteLcdHardwarePage(cpus, gpus, ram, text);
}
