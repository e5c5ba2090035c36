// An in-process NDI network: named sources that publish video, audio and metadata frames, found
// by finders (by group) and read by receivers exactly as the NDI devices read a real stream.
// Senders made on it appear as sources "VOREXA (name)"; a frame sent asynchronously is read
// only at the sender's next call (as late as NDI may read it), so a caller that rewrites the
// pixels before then is caught.
#pragma once

#include "platform/sdk/ndi/NdiLibrary.h"

#include <deque>
#include <map>
#include <mutex>

namespace vxndi
{
class NdiTestBus final : public NdiLibrary
{
public:
    // Installs itself as the process's NDI library for its lifetime.
    NdiTestBus();
    ~NdiTestBus() override;

    // A source named `name` ("MACHINE (Stream)") in `group` ("public" when empty).
    void AddSource(const std::string& name, const std::string& group = {}, const std::string& address = "127.0.0.1:5961");
    void RemoveSource(const std::string& name);
    // Receivers connected to it see no connection while stopped (the stream interrupted).
    void SetStreaming(const std::string& name, bool streaming);
    void PublishVideo(const std::string& name, NdiVideoFrame frame);
    void PublishAudio(const std::string& name, NdiAudioFrame frame);
    void PublishMetadata(const std::string& name, std::string text);
    // The source's standing picture: every capture that finds no published video frame waiting
    // takes a copy of it, so a receiver reads a picture on every frame.
    void SetStandingVideo(const std::string& name, NdiVideoFrame frame);
    // The next `scans` source lists of each new finder come back empty, as a real finder's
    // first answers do before discovery has heard from anyone.
    void SetEmptyFirstScans(int scans) { emptyFirstScans_ = scans; }
    // Connection metadata the receivers sent, in order.
    std::vector<std::string> ConnectionMetadata() const;
    int FindersMade() const { return findersMade_; }

    // ---- senders ----
    // What a sender's receivers got: 4-byte pixels, packed rows, in the frame's FourCC order.
    struct SentFrame
    {
        int width = 0;
        int height = 0;
        uint32_t fourCC = 0;
        int32_t frameRateN = 0;
        int32_t frameRateD = 0;
        std::vector<uint8_t> pixels;
    };
    std::vector<std::string> SenderNames() const;
    bool HasSender(const std::string& name) const;
    NdiSendSettings SenderSettings(const std::string& name) const;
    std::vector<std::string> SenderMetadata(const std::string& name) const;
    // Frames read from the sender so far, and the last of them.
    int DeliveredFrames(const std::string& name) const;
    SentFrame LastDelivered(const std::string& name) const;
    // Delivered frames whose pixels were no longer those handed to SendVideoAsync: the sender
    // changed them while NDI could still read them.
    int RewrittenDeliveries(const std::string& name) const;
    // Frames handed to SendVideoAsync (null flushes not counted).
    int SendCalls(const std::string& name) const;
    // How many receivers a sender reports; new senders take the default (1).
    void SetSenderConnections(const std::string& name, int connections);
    void SetDefaultSenderConnections(int connections) { defaultSenderConnections_ = connections; }
    // Every delivered frame is also written as <folder>/<name>.png (RGBA), replaced atomically.
    void SetDeliveryFolder(const std::string& folder) { deliveryFolder_ = folder; }

    bool Available() const override { return true; }
    std::unique_ptr<NdiFinder> CreateFinder(bool showLocalSources, const std::string& groups,
                                            const std::string& extraIps) override;
    std::unique_ptr<NdiReceiver> CreateReceiver() override;
    // Null when a sender of that name exists on the bus, or the name is empty.
    std::unique_ptr<NdiSender> CreateSender(const NdiSendSettings& settings) override;
    int ReleaseCalls() const { return releaseCalls_; }
    void Release() override { ++releaseCalls_; }

private:
    friend class BusFinder;
    friend class BusReceiver;
    friend class BusSender;
    struct SenderState
    {
        NdiSendSettings settings;
        int connections = 1;
        std::vector<std::string> metadata;
        bool hasPending = false;
        NdiVideoFrameV2 pending;
        int delivered = 0;
        int sendCalls = 0;
        std::vector<uint8_t> handed;
        int rewritten = 0;
        SentFrame last;
    };
    // Reads the pending frame of the sender (under the lock) as NDI would have by now.
    void DeliverPending(const std::string& name);
    void SendFrom(const std::string& name, const NdiVideoFrameV2* frame);
    void RemoveSender(const std::string& name);
    std::map<std::string, SenderState> senders_;
    int defaultSenderConnections_ = 1;
    int releaseCalls_ = 0;
    std::string deliveryFolder_;
    struct Source
    {
        NdiSource descriptor;
        std::string group;
        bool streaming = true;
        std::deque<NdiVideoFrame> video;
        std::deque<NdiAudioFrame> audio;
        std::deque<std::string> metadata;
        NdiVideoFrame standing;  // width 0: none
    };
    mutable std::mutex mutex_;
    std::map<std::string, Source> sources_;
    std::vector<std::string> connectionMetadata_;
    int emptyFirstScans_ = 0;
    int findersMade_ = 0;
};
// The start-up switch of the NDI library: VOREXA_NDI=testbus installs an in-process bus with
// one source, kNdiTestPatternSource, whose picture is kNdiTestPatternWidth x
// kNdiTestPatternHeight of four vertical bars, red, green, blue and white from the left, for runs
// of the program on machines without NDI. Unset (or empty), the installed library stays.
// Returns the line the program logs: which library is in use, and a value it does not know.
inline constexpr const char* kNdiVariable = "VOREXA_NDI";
inline constexpr const char* kNdiTestPatternSource = "VOREXA (Test Pattern)";
// With the bus selected, VOREXA_NDI_SENT_FOLDER names the folder of the senders' pictures.
inline constexpr const char* kNdiSentFolderVariable = "VOREXA_NDI_SENT_FOLDER";
// The machine part of the source names of the bus's senders.
inline constexpr const char* kNdiTestMachine = "VOREXA";
inline constexpr int kNdiTestPatternWidth = 320;
inline constexpr int kNdiTestPatternHeight = 180;
std::string SelectNdiLibraryFromEnvironment();
// The test source's picture, in BGRA.
NdiVideoFrame NdiTestPatternFrame();
}  // namespace vxndi
