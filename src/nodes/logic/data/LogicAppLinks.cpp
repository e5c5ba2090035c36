/*
 * Holds the one shared set of links, built on first use.
 */
#include "nodes/logic/data/LogicAppLinks.h"

LogicAppLinks& GetLogicAppLinks()
{
    static LogicAppLinks links;
    return links;
}
