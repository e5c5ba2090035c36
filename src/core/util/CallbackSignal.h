// A plain list of handlers told in connection order: the signals of the project manager and
// the assets controller (dialog answers, worker results). Connections live as long as the
// signal; a handler may run on the thread that emits.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

template <typename... Args>
class CallbackSignal
{
public:
    using Handler = std::function<void(const Args&...)>;
    void Connect(Handler handler) { mHandlers.push_back(std::move(handler)); }
    void Emit(const Args&... args) const
    {
        for (const Handler& handler : mHandlers) handler(args...);
    }
    size_t HandlerCount() const { return mHandlers.size(); }

private:
    std::vector<Handler> mHandlers;
};
