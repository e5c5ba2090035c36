// The command list of Send PJLink command: the changing commands of the PJLink command table.
#include "core/object/vocabulary/DeviceLabelTables.h"

#include <string>
#include <vector>

std::vector<std::string> PJLinkCommandLabelList()
{
    std::vector<std::string> labels;
    for (int i = 0; i < PJLinkCommandFirstQuery; ++i) labels.emplace_back(LabelAt(PJLinkCommandLabels, i));
    return labels;
}
