#include "platform_app/AppNetworkContext.h"

#include "core/util/LogMessage.h"

#include <boost/asio/executor_work_guard.hpp>

#include <exception>

namespace
{
struct NetworkContext
{
    boost::asio::io_context context{1};
    // Keeps the context from stopping between frames in which no socket waits.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
        boost::asio::make_work_guard(context);
};

NetworkContext& Holder()
{
    static NetworkContext holder;
    return holder;
}
}

boost::asio::io_context& AppNetworkContext() { return Holder().context; }

std::size_t PollAppNetworkContext()
{
    boost::asio::io_context& context = AppNetworkContext();
    if (context.stopped()) context.restart();
    std::size_t ran = 0;
    // A throwing handler leaves poll at once; the handlers behind it run on the next round.
    for (int round = 0; round < 64; ++round)
    {
        try
        {
            ran += context.poll();
            return ran;
        }
        catch (const std::exception& e)
        {
            ++ran;
            LogMessage("Network", LogLevel_Error, "Network handler failed: %s", e.what());
        }
        catch (...)
        {
            ++ran;
            LogMessage("Network", LogLevel_Error, "Network handler failed");
        }
    }
    return ran;
}

std::size_t SettleAppNetworkContext(std::chrono::steady_clock::duration bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    std::size_t ran = 0;
    for (;;)
    {
        const std::size_t now = PollAppNetworkContext();
        ran += now;
        if (now == 0 || std::chrono::steady_clock::now() >= end) return ran;
    }
}
