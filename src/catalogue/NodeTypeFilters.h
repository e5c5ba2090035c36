// Whether a node type can take a wire of a data type, for the add-node menu while a wire is
// being dragged: through a pin of that type (direct) or through one of its conversions.
#pragma once

#include <cstdint>

struct NodeTypeConversion;

// The dragged pin is an output: can the type take its data type as an input? Data type 0
// (Wildcard) is no filter: true, direct untouched. A VX Object input counts only for the object
// kinds the type accepts there.
bool NodeTypeAcceptsInputType(int32_t dataType, int32_t typeId, int32_t objectKind, bool& direct);
// The dragged pin is an input: does the type offer its data type as an output?
bool NodeTypeOffersOutputType(int32_t dataType, int32_t typeId, int32_t objectKind, bool& direct);
// Whether a node of the type can be typed for the conversion. The Convert node's list holds a
// pair the pin matrix carries nothing for (an asset to its text): a node made for it would be
// refused, so the add-node menu neither offers that item nor lets the pair pass its pin filter.
bool NodeTypeConversionCanBeMade(int32_t typeId, const NodeTypeConversion& conversion);
