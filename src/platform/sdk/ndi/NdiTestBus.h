// An in-process NDI network: named sources that publish video, audio and metadata frames, found
// by finders (by group) and read by receivers exactly as the NDI devices read a real stream.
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

    bool Available() const override { return true; }
    std::unique_ptr<NdiFinder> CreateFinder(bool showLocalSources, const std::string& groups,
                                            const std::string& extraIps) override;
    std::unique_ptr<NdiReceiver> CreateReceiver() override;

private:
    friend class BusFinder;
    friend class BusReceiver;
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
inline constexpr int kNdiTestPatternWidth = 320;
inline constexpr int kNdiTestPatternHeight = 180;
std::string SelectNdiLibraryFromEnvironment();
// The test source's picture, in BGRA.
NdiVideoFrame NdiTestPatternFrame();
}  // namespace vxndi
