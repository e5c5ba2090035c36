#include "dmx/FixtureModel.h"

#include <ctime>

int FixtureModel::GetBytesPerPixel() const
{
    switch (pixelType)
    {
    case FixturePixelType_W: return 1;
    case FixturePixelType_RGB:
    case FixturePixelType_BGR: return 3;
    case FixturePixelType_RGBW:
    case FixturePixelType_BGRW: return 4;
    case FixturePixelType_CUSTOM: return numberOfBytes;
    }
    return 0;
}

int FixtureModel::GetChannelCount() const { return static_cast<int>(dmxOrder.size()) * GetBytesPerPixel(); }

void FixtureModel::SetFilePath(const std::filesystem::path& path)
{
    filePath = path.string();
    templateName = path.filename().stem().string();
}

const char* FixtureShapeText(FixtureShape shape)
{
    switch (shape)
    {
    case FixtureShape_Grid: return "grid";
    case FixtureShape_Circle: return "circle";
    case FixtureShape_Custom: return "custom";
    }
    return nullptr;
}

const char* FixturePixelTypeText(FixturePixelType type)
{
    switch (type)
    {
    case FixturePixelType_RGB: return "RGB";
    case FixturePixelType_RGBW: return "RGBW";
    case FixturePixelType_BGR: return "BGR";
    case FixturePixelType_BGRW: return "BGRW";
    case FixturePixelType_W: return "W";
    case FixturePixelType_CUSTOM: return "CUSTOM";
    }
    return nullptr;
}

FixtureModel* CreateBlankFixtureModel()
{
    auto* model = new FixtureModel();
    model->rows = 4;
    model->columns = 4;
    model->width = 100.0f;
    model->height = 100.0f;
    model->pixelType = FixturePixelType_RGB;
    char date[80] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(date, 79, "%Y-%m-%d %X", &local);
    model->dateOfCreation = date;
    int id = 0;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
        {
            FixturePixel pixel;
            pixel.x = (j - 0.5f) / 4.0f - 0.5f;
            pixel.y = (i - 0.5f) / 4.0f - 0.5f;
            pixel.id = id++;
            model->pixels.push_back(pixel);
        }
    return model;
}
