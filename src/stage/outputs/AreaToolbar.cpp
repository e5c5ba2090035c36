#include "stage/outputs/AreaToolbar.h"

#include "core/object/UndoController.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentObject.h"

void ApplyAreaToolbarButton(OutputContentArea& area, int32_t code)
{
    switch (code)
    {
    case AreaToolbar_RotateClockwise:
    case AreaToolbar_RotateCounterClockwise:
    {
        {
            ScopedUndoStep step("");
            area.Rotate(code == AreaToolbar_RotateCounterClockwise);
        }
        area.UpdateRelativeRect();
        break;
    }
    case AreaToolbar_FlipHorizontal: area.FlipH.Set(!area.FlipH.Value(), 0); break;
    case AreaToolbar_FlipVertical: area.FlipV.Set(!area.FlipV.Value(), 0); break;
    case AreaToolbar_Layout:
        if (area.HasLayout()) area.UseLayout.Set(!area.UseLayout.Value(), 0);
        break;
    case AreaToolbar_Reset:
    {
        ScopedUndoStep step("");
        area.Rot.Set(0.0f, 0);
        area.FlipH.Set(false, 0);
        area.FlipV.Set(false, 0);
        if (area.HasLayout()) area.DeleteLayout();
        if (area.InputArea)
            area.Resolution.Set(area.InputArea->WholeSource ? ContentObjectResolution(area.InputArea->Object)
                                                            : area.InputArea->Resolution.Value(),
                                0);
        area.UpdateRelativeRect();
        break;
    }
    default: return;
    }
    area.CornerCacheStale = true;
}
