/*
 * Decides whether a node type fits a dragged wire, using the pin types and conversions of its
 * catalogue entry. Both public queries go through one matcher that differs only in the side it
 * reads: pins are tried first, then conversions that can really be made. The catalogue must be
 * built beforehand, since a type without an entry never matches a concrete data type.
 */
#include "catalogue/NodeTypeFilters.h"

#include "catalogue/NodeCatalogue.h"
#include "graph/pins/PinConversion.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int32_t kWildcardType = 0;
constexpr int32_t kObjectType = 23;  // VX Object: limited by object kind
constexpr int32_t kConvertType = 10;

bool KindListContains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool Matches(int32_t dataType, int32_t typeId, int32_t objectKind, bool& direct, bool inputs)
{
    if (dataType == kWildcardType) return true;
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(typeId);
    if (!entry) return false;
    const std::vector<int32_t>& types = inputs ? entry->InputTypes : entry->OutputTypes;
    const std::vector<int32_t>& kinds = inputs ? entry->InputObjectKinds : entry->OutputObjectKinds;
    for (int32_t type : types)
    {
        if (type != dataType) continue;
        // An object pin of the wrong kind does not end the search; a later pin or a conversion may
        // still match.
        if (type == kObjectType && !KindListContains(kinds, objectKind)) continue;
        direct = true;
        return true;
    }
    for (const NodeTypeConversion& conversion : entry->Conversions)
        if ((inputs ? conversion.From : conversion.To) == dataType && NodeTypeConversionCanBeMade(typeId, conversion))
        {
            // Reached only when no pin matched, so a direct fit takes precedence. When nothing
            // matches, direct keeps the caller's value.
            direct = false;
            return true;
        }
    return false;
}
}

bool NodeTypeAcceptsInputType(int32_t dataType, int32_t typeId, int32_t objectKind, bool& direct)
{
    return Matches(dataType, typeId, objectKind, direct, true);
}

bool NodeTypeOffersOutputType(int32_t dataType, int32_t typeId, int32_t objectKind, bool& direct)
{
    return Matches(dataType, typeId, objectKind, direct, false);
}

bool NodeTypeConversionCanBeMade(int32_t typeId, const NodeTypeConversion& conversion)
{
    if (typeId != kConvertType) return true;
    const PinConversion kind = GetPinConversion(conversion.From, conversion.To, 0);
    return kind != PinConversion_None && IsPinConversionCarriedOut(kind);
}
