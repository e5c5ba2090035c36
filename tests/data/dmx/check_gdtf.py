#!/usr/bin/env python3
"""Checks a GDTF package against the published structure of GDTF 1.2.

Usage: check_gdtf.py PACKAGE.gdtf
The package must be a zip archive holding description.xml at its root; the description must
be well formed and follow the element and attribute rules below. Prints one line per problem
and exits 1 when there is any, else prints "OK" and exits 0.
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

problems = []


def problem(text):
    problems.append(text)


UUID = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")
DMX_VALUE = re.compile(r"^(\d+)/(\d+)$")
FLOAT = re.compile(r"^-?\d+(\.\d+)?([eE][-+]?\d+)?$")
YES_NO = {"Yes", "No"}
PHYSICAL_UNITS = {"None", "Percent", "Length", "Mass", "Time", "Temperature", "LuminousIntensity", "Angle",
                  "Force", "Frequency", "Current", "Voltage", "Power", "Energy", "Area", "Volume", "Speed",
                  "Acceleration", "AngularSpeed", "AngularAccc", "WaveLength", "ColorComponent"}
FIXTURE_TYPE_CHILDREN = ["AttributeDefinitions", "Wheels", "PhysicalDescriptions", "Models", "Geometries",
                         "DMXModes", "Revisions", "FTPresets", "Protocols"]
GEOMETRY_KINDS = {"Geometry", "Axis", "FilterBeam", "FilterColor", "FilterGobo", "FilterShaper", "Beam",
                  "MediaServerLayer", "MediaServerCamera", "MediaServerMaster", "Display", "GeometryReference",
                  "Laser", "WiringObject", "Inventory", "Structure", "Support", "Magnet"}


# The characters a GDTF name may hold among the first 128 (every character above them is
# allowed). A "." would cut a name in two wherever it is linked ("Group.Feature").
NAME_ASCII = set(" \"#%'()*+-/0123456789:;<=>@ABCDEFGHIJKLMNOPQRSTUVWXYZ_`abcdefghijklmnopqrstuvwxyz")


def gdtf_name(element, attribute, where):
    text = element.get(attribute)
    if text is None:
        return
    bad = sorted({c for c in text if ord(c) < 128 and c not in NAME_ASCII})
    if bad:
        problem(f"{where}: {attribute}={text!r} holds {''.join(bad)!r}, which a GDTF name may not")


def dmx_value(text, where):
    m = DMX_VALUE.match(text or "")
    if not m:
        problem(f"{where}: DMX value {text!r} is not value/bytes")
        return None
    value, size = int(m.group(1)), int(m.group(2))
    if not 1 <= size <= 4:
        problem(f"{where}: DMX value {text!r} has a byte count outside 1..4")
        return None
    if value > (1 << (8 * size)) - 1:
        problem(f"{where}: DMX value {text!r} does not fit its byte count")
    return value, size


def need(element, names, where):
    for name in names:
        if name not in element.attrib:
            problem(f"{where}: missing attribute {name}")


def real(element, name, where):
    text = element.get(name)
    if text is not None and not FLOAT.match(text):
        problem(f"{where}: {name}={text!r} is not a number")


def check(root):
    if root.tag != "GDTF":
        problem(f"root element is {root.tag}, not GDTF")
        return
    if root.get("DataVersion") != "1.2":
        problem(f"DataVersion is {root.get('DataVersion')!r}, not 1.2")
    types = root.findall("FixtureType")
    if len(types) != 1:
        problem(f"{len(types)} FixtureType elements, not 1")
        return
    ft = types[0]
    need(ft, ["Name", "ShortName", "LongName", "Manufacturer", "Description", "FixtureTypeID", "Thumbnail", "RefFT"],
         "FixtureType")
    if not UUID.match(ft.get("FixtureTypeID", "")):
        problem(f"FixtureTypeID {ft.get('FixtureTypeID')!r} is not a UUID")
    if not ft.get("Name"):
        problem("FixtureType has an empty Name")
    gdtf_name(ft, "Name", "FixtureType")
    if ft.get("CanHaveChildren", "Yes") not in YES_NO:
        problem("CanHaveChildren is neither Yes nor No")
    seen = [c.tag for c in ft]
    for tag in seen:
        if tag not in FIXTURE_TYPE_CHILDREN:
            problem(f"FixtureType has an unknown child {tag}")
        elif seen.count(tag) > 1:
            problem(f"FixtureType has {tag} more than once")
    for required in ("AttributeDefinitions", "Geometries", "DMXModes"):
        if required not in seen:
            problem(f"FixtureType lacks {required}")

    # Attribute definitions: every attribute's feature exists, names are unique.
    features = set()
    definitions = ft.find("AttributeDefinitions")
    attributes = set()
    if definitions is not None:
        groups = definitions.find("FeatureGroups")
        if groups is None:
            problem("AttributeDefinitions lacks FeatureGroups")
        else:
            group_names = set()
            for g in groups:
                if g.tag != "FeatureGroup":
                    problem(f"FeatureGroups holds {g.tag}")
                    continue
                need(g, ["Name", "Pretty"], "FeatureGroup")
                gdtf_name(g, "Name", "FeatureGroup")
                if g.get("Name") in group_names:
                    problem(f"FeatureGroup {g.get('Name')!r} is named twice")
                group_names.add(g.get("Name"))
                for f in g:
                    if f.tag != "Feature":
                        problem(f"FeatureGroup holds {f.tag}")
                        continue
                    need(f, ["Name"], "Feature")
                    gdtf_name(f, "Name", "Feature")
                    link = f"{g.get('Name')}.{f.get('Name')}"
                    if link in features:
                        problem(f"Feature {link!r} is defined twice")
                    features.add(link)
        defined = definitions.find("Attributes")
        if defined is None:
            problem("AttributeDefinitions lacks Attributes")
        else:
            for a in defined:
                if a.tag != "Attribute":
                    problem(f"Attributes holds {a.tag}")
                    continue
                where = f"Attribute {a.get('Name')!r}"
                need(a, ["Name", "Pretty", "Feature"], where)
                gdtf_name(a, "Name", where)
                if len(a.get("Feature", "").split(".")) != 2:
                    problem(f"{where}: Feature {a.get('Feature')!r} is not one group and one feature")
                if a.get("Name") in attributes:
                    problem(f"{where} is defined twice")
                attributes.add(a.get("Name"))
                if a.get("Feature") not in features:
                    problem(f"{where}: Feature {a.get('Feature')!r} is not defined")
                if a.get("PhysicalUnit", "None") not in PHYSICAL_UNITS:
                    problem(f"{where}: PhysicalUnit {a.get('PhysicalUnit')!r}")
                colour = a.get("Color")
                if colour is not None:
                    parts = colour.split(",")
                    if len(parts) != 3 or not all(FLOAT.match(p) for p in parts):
                        problem(f"{where}: Color {colour!r} is not x,y,Y")

    # Models and geometries: each geometry's model exists, names are unique.
    models = set()
    if ft.find("Models") is not None:
        for m in ft.find("Models"):
            need(m, ["Name"], "Model")
            for name in ("Length", "Width", "Height"):
                real(m, name, f"Model {m.get('Name')!r}")
            models.add(m.get("Name"))
    geometries = set()
    top_geometries = set()

    def walk(element, top):
        for g in element:
            if g.tag not in GEOMETRY_KINDS:
                problem(f"Geometries holds {g.tag}")
                continue
            need(g, ["Name"], g.tag)
            if g.get("Name") in geometries:
                problem(f"geometry {g.get('Name')!r} is named twice")
            geometries.add(g.get("Name"))
            if top:
                top_geometries.add(g.get("Name"))
            if g.get("Model") and g.get("Model") not in models:
                problem(f"geometry {g.get('Name')!r}: Model {g.get('Model')!r} is not defined")
            position = g.get("Position")
            if position is not None and len(re.findall(r"\{[^}]*\}", position)) != 4:
                problem(f"geometry {g.get('Name')!r}: Position is not a 4x4 matrix")
            walk(g, False)

    walk(ft.find("Geometries"), True)

    # DMX modes.
    modes = ft.find("DMXModes")
    if modes is None or len(modes) == 0:
        problem("no DMXMode")
        return
    for mode in modes:
        where = f"DMXMode {mode.get('Name')!r}"
        if mode.tag != "DMXMode":
            problem(f"DMXModes holds {mode.tag}")
            continue
        need(mode, ["Name", "Geometry"], where)
        if mode.get("Geometry") not in top_geometries:
            problem(f"{where}: Geometry {mode.get('Geometry')!r} is not a top-level geometry")
        channels = mode.find("DMXChannels")
        if channels is None:
            problem(f"{where} lacks DMXChannels")
            continue
        names = set()
        taken = set()
        for ch in channels:
            if ch.tag != "DMXChannel":
                problem(f"DMXChannels holds {ch.tag}")
                continue
            need(ch, ["DMXBreak", "Offset", "Geometry"], "DMXChannel")
            if ch.get("Geometry") not in geometries:
                problem(f"DMXChannel: Geometry {ch.get('Geometry')!r} is not defined")
            brk = ch.get("DMXBreak", "")
            if brk != "Overwrite" and not brk.isdigit():
                problem(f"DMXChannel: DMXBreak {brk!r}")
            offset = ch.get("Offset", "")
            size = None
            if offset != "None":
                parts = offset.split(",")
                if not all(p.isdigit() and int(p) >= 1 for p in parts):
                    problem(f"DMXChannel: Offset {offset!r}")
                else:
                    size = len(parts)
                    for p in parts:
                        if (brk, int(p)) in taken:
                            problem(f"DMXChannel: channel {p} of break {brk} is used twice")
                        taken.add((brk, int(p)))
            highlight = ch.get("Highlight", "None")
            if highlight != "None":
                dmx_value(highlight, "DMXChannel Highlight")
            logicals = ch.findall("LogicalChannel")
            if not logicals:
                problem("DMXChannel has no LogicalChannel")
                continue
            first = logicals[0].get("Attribute")
            name = f"{ch.get('Geometry')}_{first}"
            if name in names:
                problem(f"{where}: DMX channel name {name!r} is not unique")
            names.add(name)
            for lc in logicals:
                lwhere = f"LogicalChannel {lc.get('Attribute')!r}"
                need(lc, ["Attribute"], lwhere)
                if lc.get("Attribute") not in attributes:
                    problem(f"{lwhere}: Attribute is not defined")
                if lc.get("Snap", "No") not in {"Yes", "No", "On", "Off"}:
                    problem(f"{lwhere}: Snap {lc.get('Snap')!r}")
                if lc.get("Master", "None") not in {"None", "Grand", "Group"}:
                    problem(f"{lwhere}: Master {lc.get('Master')!r}")
                real(lc, "MibFade", lwhere)
                real(lc, "DMXChangeTimeLimit", lwhere)
                functions = lc.findall("ChannelFunction")
                if not functions:
                    problem(f"{lwhere} has no ChannelFunction")
                for cf in functions:
                    fwhere = f"ChannelFunction {cf.get('Name')!r}"
                    gdtf_name(cf, "Name", fwhere)
                    attribute = cf.get("Attribute", "NoFeature")
                    if attribute != "NoFeature" and attribute not in attributes:
                        problem(f"{fwhere}: Attribute {attribute!r} is not defined")
                    start = dmx_value(cf.get("DMXFrom", "0/1"), f"{fwhere} DMXFrom")
                    default = dmx_value(cf.get("Default", "0/1"), f"{fwhere} Default")
                    for value in (start, default):
                        if value and size and value[1] != size:
                            problem(f"{fwhere}: {value[1]}-byte value on a {size}-channel offset")
                    for name_ in ("PhysicalFrom", "PhysicalTo", "RealFade", "RealAcceleration", "Min", "Max"):
                        real(cf, name_, fwhere)
                    last = start[0] if start else 0
                    for cs in cf.findall("ChannelSet"):
                        gdtf_name(cs, "Name", f"{fwhere} ChannelSet")
                        value = dmx_value(cs.get("DMXFrom", "0/1"), f"{fwhere} ChannelSet {cs.get('Name')!r}")
                        if value is None:
                            continue
                        if size and value[1] != size:
                            problem(f"{fwhere}: ChannelSet {cs.get('Name')!r} has {value[1]} bytes, channel {size}")
                        if value[0] < last:
                            problem(f"{fwhere}: ChannelSet {cs.get('Name')!r} starts below the one before")
                        last = value[0]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    try:
        with zipfile.ZipFile(sys.argv[1]) as z:
            members = z.namelist()
            if "description.xml" not in members:
                problem(f"no description.xml at the root: {members}")
            else:
                check(ET.fromstring(z.read("description.xml")))
    except (zipfile.BadZipFile, ET.ParseError, OSError) as e:
        problem(str(e))
    for p in problems:
        print(p)
    if problems:
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
