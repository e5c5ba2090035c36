#!/usr/bin/env python3
"""No file of src/ includes a header of a library its own library does not depend on.

Usage: include_layering.py <build>/LibraryGraph.txt <source>/src

The table is the one the build writes from its own targets (cmake/LibraryGraph.cmake): each
target, the top folders of src/ its sources come from, and the vx_ targets it links. Each folder
is one library, so a file's library is the one of its top folder. A file may include its own
library's headers and those of every library below it in the graph (what it links, and what
those link); any other include runs up or across the graph and is reported with its file, line,
include and the two libraries.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#\s*include\s*"([^"]+)"|__has_include\s*\(\s*"([^"]+)"\s*\)', re.M)
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c", ".inl")


def read_graph(path):
    deps, folder_of = {}, {}
    problems = []
    for line in open(path):
        line = line.strip()
        if not line:
            continue
        head, _, links = line.partition(":")
        parts = head.split()
        target, folders = parts[0], parts[1:]
        deps[target] = links.split()
        for folder in folders:
            if folder in folder_of and folder_of[folder] != target:
                problems.append("src/%s/ holds files of two targets: %s and %s" % (folder, folder_of[folder], target))
            folder_of[folder] = target
        if target.startswith("vx_") and len([f for f in folders if f != "."]) > 1:
            problems.append("%s builds files of several folders: %s" % (target, ", ".join("src/%s/" % f for f in folders)))
    # A library with no sources (yet) still owns the folder named after it.
    for target in deps:
        name = target[3:] if target.startswith("vx_") else target
        folder_of.setdefault(name, target)
    return deps, folder_of, problems


def below(deps):
    """Every library each one reaches through its links (the graph may hold a cycle)."""
    reach = {}
    for t in deps:
        seen, todo = set(), list(deps[t])
        while todo:
            d = todo.pop()
            if d not in seen:
                seen.add(d)
                todo.extend(deps.get(d, []))
        reach[t] = seen
    return reach


def library_of(rel, folder_of):
    top = rel.split("/", 1)[0] if "/" in rel else "."
    return folder_of.get(top)


def main():
    graph, src = sys.argv[1], sys.argv[2]
    deps, folder_of, problems = read_graph(graph)
    reach = below(deps)
    files = []
    for dirpath, _, names in os.walk(src):
        for n in names:
            if n.endswith(SOURCE_EXT):
                files.append(os.path.relpath(os.path.join(dirpath, n), src).replace(os.sep, "/"))
    for rel in sorted(files):
        mine = library_of(rel, folder_of)
        if mine is None:
            problems.append("src/%s: its folder is built by no target" % rel)
            continue
        text = open(os.path.join(src, rel), encoding="utf-8", errors="replace").read()
        for m in INCLUDE.finditer(text):
            inc = m.group(1) or m.group(2)
            here = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
            if os.path.isfile(os.path.join(src, here)):
                target = here
            elif os.path.isfile(os.path.join(src, inc)):
                target = os.path.normpath(inc)
            else:
                continue  # not a header of src/ (a system header, or one __has_include probes for)
            theirs = library_of(target, folder_of)
            if theirs is None or theirs == mine or theirs in reach.get(mine, ()):
                continue
            line = text.count("\n", 0, m.start()) + 1
            problems.append('src/%s:%d: #include "%s": %s does not depend on %s'
                            % (rel, line, inc, mine, theirs))
    if problems:
        print("\n".join(problems))
        print("%d include(s) or folder(s) break the library graph" % len(problems))
        return 1
    print("%d files of src/ include only their own library and the libraries below it" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
