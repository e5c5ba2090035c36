// Debugger window contents: clear button, filter and the clipped text view.
#include "ui/DebuggerLog.h"

#include "ui/VWindowBase.h"

// Keeps the log as one growing buffer plus the offset where each line starts, and draws it in a
// scrolling child window. Append and Clear change both under the record's mutex, and drawing holds
// it while it reads them, because an append can move the buffer under its pointers. The pointer is
// returned by reference, so a caller can install the record through it.
DebuggerLogRecord*& DebuggerLog()
{
    static DebuggerLogRecord* record = nullptr;
    return record;
}

void DebuggerLogRecord::Append(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    int old = buffer.size();
    buffer.append(text.c_str());
    // Scans just the added bytes. Appending "a\nb" to an empty buffer gives starts 0 and 2.
    for (int n = buffer.size(); old < n; ++old)
        if (buffer[old] == '\n') lineStarts.push_back(old + 1);
}

void DebuggerLogRecord::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    buffer.clear();
    lineStarts.assign(1, 0);
}

void DrawDebuggerWindow(DebuggerLogRecord& record)
{
    const bool clear = ImGui::Button("Clear");
    ImGui::SameLine();
    record.filter.Draw("Filter", -100.0f);
    ImGui::Separator();
    ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar;
    if (CurrentWindow && CurrentWindow->arrowKeysUsedPrevFrame)
        flags |= ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    ImGui::BeginChild("scrolling_debugger", ImVec2(0, 0), false, flags);
    // Must stay outside the block below: Clear locks the same non-recursive mutex.
    if (clear) record.Clear();
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        const char* begin = record.buffer.begin();
        const char* end = record.buffer.end();
        const int lines = static_cast<int>(record.lineStarts.size());
        auto line = [&](int i, const char*& s, const char*& e) {
            s = begin + record.lineStarts[i];
            // The next start less one leaves out the newline; the last line runs to the buffer's
            // end.
            e = (i + 1 < lines) ? begin + record.lineStarts[i + 1] - 1 : end;
        };
        if (record.filter.IsActive())
        {
            // Which lines pass is known only after testing each, so the clipper cannot be used
            // here.
            for (int i = 0; i < lines; ++i)
            {
                const char *s, *e;
                line(i, s, e);
                if (record.filter.PassFilter(s, e)) ImGui::TextUnformatted(s, e);
            }
        }
        else
        {
            ImGuiListClipper clipper;
            clipper.Begin(lines);
            while (clipper.Step())
            {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                {
                    const char *s, *e;
                    line(i, s, e);
                    ImGui::TextUnformatted(s, e);
                }
            }
            clipper.End();
        }
        ImGui::PopStyleVar();
    }
    // Follows new text only if the view was already at the bottom.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}
