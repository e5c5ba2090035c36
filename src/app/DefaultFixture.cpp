#include "app/DefaultFixture.h"

#include "dmx/FixtureFile.h"
#include "core/util/LogMessage.h"

#include <cstdio>

namespace
{
FixtureModel& DefaultModel()
{
    static FixtureModel model;
    return model;
}
}

std::string DefaultFixtureDescription()
{
    std::string text = "<fixture>\t<manufacturer>\t<name>Vorexa</name>\t<dateofcreation>2023-05-09 10:00:00</dateofcreation>"
                       "\t</manufacturer>\t<product>\t<name>Default 4x4RGB Fixture</name>\t<shape>grid</shape>"
                       "\t<gridrows>4</gridrows>\t<gridcolumns>4</gridcolumns>\t<objreference></objreference>"
                       "\t<pixel>\t<type>RGB</type>\t</pixel>"
                       "\t<notes>A generic 4x4 RGB DMX fixture, connected in a zigzag way</notes>\t</product>"
                       "\t<properties>\t<panel>\t<width>100</width>\t<height>100</height>\t</panel>\t</properties>"
                       "\t<pixels>";
    for (int i = 0; i < 16; ++i)
    {
        char pixel[96];
        std::snprintf(pixel, sizeof pixel, "\t<pixel i=\"%d\">\t<rx>%g</rx>\t<ry>%g</ry>\t</pixel>", i,
                      -0.375 + 0.25 * (i % 4), -0.375 + 0.25 * (i / 4));
        text += pixel;
    }
    text += "\t</pixels>\t<order>0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15</order>\t</fixture>";
    return text;
}

bool CreateDefaultFixtureFile()
{
    DefaultModel() = FixtureModel();
    // Built in memory only: the model is the program's own and writes nothing to disk. Its
    // name is the one stored projects give a fixture that uses it.
    FixtureModel model;
    model.templateName = kDefaultFixtureName;
    const bool read = ReadFixtureModelXml(DefaultFixtureDescription(), &model, "default fixture");
    if (read) DefaultModel() = std::move(model);
    if (IsRemoteSupportMode())
        LogMessage("Fixture", LogLevel_Info, read ? "Default fixture file created" : "Failed to create default fixture file created");
    return read;
}

const FixtureModel& GetDefaultFixtureModel() { return DefaultModel(); }
