// A small HTTP/1.1 server on 127.0.0.1 for the web-service tests: it answers each GET by the
// longest registered path prefix, records every request target, and can hold a reply until the
// test releases it.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxtest
{
class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool held = false;  // sent only after Release()
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    void Route(const std::string& pathPrefix, Reply reply);
    void Release();
    // The request targets (path and query) in arrival order.
    std::vector<std::string> Requests() const;
    // Request targets whose path starts with prefix.
    std::vector<std::string> RequestsTo(const std::string& prefix) const;
    // Blocks until a request is waiting on a held reply.
    void WaitUntilHeld();

private:
    void Serve();
    void Answer(int client);

    int mListener = -1;
    int mPort = 0;
    std::thread mThread;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::string, Reply> mRoutes;
    std::vector<std::string> mRequests;
    bool mReleased = false;
    bool mHolding = false;
    bool mStopping = false;
};
}
