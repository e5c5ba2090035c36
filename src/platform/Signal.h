// The one signal type of the application layer and of every class that offers framework-style
// signals: slots run in connection order, and a scoped connection disconnects its slot when the
// owner of the connection goes away.
#pragma once

#include <boost/signals2/signal.hpp>

// Extra arguments go to boost::signals2::signal as they are (a combiner, for example).
template <typename Signature, typename... Extra>
using Signal = boost::signals2::signal<Signature, Extra...>;

using SignalConnection = boost::signals2::connection;
using ScopedConnection = boost::signals2::scoped_connection;

// Combiner for "may we?" signals: true unless a slot answers false (every slot still runs).
struct AllSlotsAgree
{
    using result_type = bool;
    template <typename It>
    bool operator()(It first, It last) const
    {
        bool agreed = true;
        for (; first != last; ++first)
        {
            if (!*first)
                agreed = false;
        }
        return agreed;
    }
};
