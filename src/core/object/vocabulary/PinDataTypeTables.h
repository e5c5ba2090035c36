// The numbered data types of pins, variables and object data, the types a variable can have,
// the asset kinds offered for asset variables and the DMX encodings of a variable.
#pragma once

#include "core/object/vocabulary/LabelTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PinDataTypeInfo
{
    std::string name;
    std::string description;
    int32_t id = 0;
};

// Slot n holds the record of data type n; slot 37 has no type and stays null. Names repeat across
// the groups of the numbering ("Canvas" 17 and 26), so readers always select by id.
inline constexpr int PinDataTypeSlotCount = 106;
inline constexpr int PinDataTypeMissingId = 37;
extern std::array<std::unique_ptr<PinDataTypeInfo>, PinDataTypeSlotCount> PinDataTypeTable;

// Record of a type id, or null for 37 and for ids outside the table.
inline const PinDataTypeInfo* FindPinDataType(int32_t id)
{
    if (id < 0 || id >= PinDataTypeSlotCount)
        return nullptr;
    return PinDataTypeTable[static_cast<std::size_t>(id)].get();
}

struct TypeMenuEntry
{
    int32_t id = 0;
    std::string name;
    int32_t shortcut = 0; // character of the menu shortcut key, 0 for none
};

// The types a variable can have, in menu order; each name is a copy of its data type's name.
extern std::vector<std::unique_ptr<TypeMenuEntry>> VariableTypeList;
// The asset kinds (asset kind bits) offered for asset variables, in menu order.
extern std::vector<std::unique_ptr<TypeMenuEntry>> AssetKindList;

const TypeMenuEntry* FindVariableType(int32_t id);

enum BitDepth_ : int32_t
{
    BitDepth_8Bit = 0,
    BitDepth_16Bit = 1,
    BitDepth_24Bit = 2,
    BitDepth_32Bit = 3,
};

extern const LabelTable<4> BitDepthLabels;

// The pin data types first: the variable types copy their names.
void BuildPinDataTypeTable();
// Deletes the pin data type records; only once no pin is left.
void FreePinDataTypeTable();
void BuildVariableTypeList();
void BuildAssetKindList();
