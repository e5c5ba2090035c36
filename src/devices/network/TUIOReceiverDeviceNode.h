// The TUIO receiver device: TUIO 2-D cursors from a tracker over UDP on one interface of one
// machine. With "Log every message" each device frame whose cursors changed logs them once.
// Its socket lives on the network context that the main thread polls every frame, so
// the cursor callbacks run on the main thread; readers take the cursors by index. Every cursor
// change is relayed to the other machines, where the device with the same id keeps the relayed
// cursors instead.
#pragma once

#include "devices/VDeviceNode.h"
#include "devices/ScrollingLog.h"
#include "devices/network/TuioCursorDecoder.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int32_t kTuioDefaultPort = 30264;

class TUIOReceiverDeviceNode : public VDeviceNode
{
public:
    TUIOReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~TUIOReceiverDeviceNode() override;

    void RefreshStatus() override;
    bool HandleMessage(const std::string& text) override;
    void Disable() override { Close(); }
    std::string PopMessage() override { return std::string(); }
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    bool Open();
    void Close();
    bool IsOpen() const { return mOpen; }
    // The port the socket is bound to (Port, or the system's pick for 0); 0 when closed.
    int32_t BoundPort() const;

    // Under the cursor mutex: replaces the first cursor with the same session id, else appends.
    void AddOrUpdateCursor(const TuioCursorRecord& cursor);
    // Under the cursor mutex: removes every cursor whose source equals source byte for byte.
    void RemoveCursorsOfSource(const std::string& source);
    std::vector<TuioCursorRecord> Cursors() const;
    // The cursor at index; false (out untouched) outside the list.
    bool CursorAt(int index, TuioCursorRecord& out) const;
    // The "Index: ..." blocks of the cursor text.
    std::string CursorText() const;
    // "N cursor(s): id (x, y); ..." (the first eight), the log line of a frame that changed them.
    std::string CursorSummary() const;

    ScrollingLog& Log() { return mLog; }
    ScrollingLog* DataLog() override { return &mLog; }
    std::string Address;

private:
    struct Receiver;
    void OnCursorChanged(const TuioCursorRecord& cursor);
    void OnCursorRemoved(const TuioCursorRecord& cursor);

    bool mOpen = false;
    std::shared_ptr<Receiver> mReceiver;
    mutable std::mutex mCursorLock;
    std::vector<TuioCursorRecord> mCursors;
    bool mCursorsChanged = false;
    ScrollingLog mLog;
};
