#!/usr/bin/env python3
"""Holds the code to its layers: a file may include the headers of its own library
and of the libraries that library links, never one above it.

The libraries and what each links come from the top CMakeLists.txt
(target_link_libraries of the ondari_* targets); which library a file belongs to
comes from the folders' CMakeLists.txt (target_sources). A header goes with its .cpp;
a header without one belongs to the lowest library that may include everything it
includes. Tests, benchmarks and tools link what they need and are not checked.

Usage: python3 tools/check_layers.py [ROOT]   (exits 1 and names every wrong include)
"""
import os
import re
import sys

LIBRARY = re.compile(r"\bondari_[a-z]+\b")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
UNCHECKED = {"tests", "bench", "tools", "build", "resources"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def libraries(root):
    """Each ondari_* library and the ones it links, directly or not."""
    text = read(os.path.join(root, "CMakeLists.txt"))
    links = {}
    for m in re.finditer(r"add_library\((ondari_[a-z]+)\b", text):
        links[m.group(1)] = set()
    for m in re.finditer(r"target_link_libraries\((ondari_[a-z]+)\s+([^)]*)\)", text):
        if m.group(1) in links:
            links[m.group(1)] |= set(LIBRARY.findall(m.group(2)))
    reach = {}

    def below(lib, seen=()):
        if lib not in reach:
            if lib in seen:
                sys.exit(f"{lib} links itself through {' -> '.join(seen)}")
            out = {lib}
            for other in links.get(lib, ()):
                out |= below(other, seen + (lib,))
            reach[lib] = out
        return reach[lib]

    for lib in links:
        below(lib)
    # From the lowest up: fewer libraries below comes first.
    order = sorted(links, key=lambda lib: (len(reach[lib]), lib))
    return reach, order


def owners(root):
    """The library of every source file the folders list."""
    owner = {}
    for folder in sorted(os.listdir(root)):
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if folder in UNCHECKED or not os.path.isfile(cmake):
            continue
        for m in re.finditer(r"target_sources\((ondari_[a-z]+)\s+PRIVATE([^)]*)\)", read(cmake)):
            for name in m.group(2).split():
                if name.endswith(".cpp"):
                    owner[f"{folder}/{name}"] = m.group(1)
    return owner


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    reach, order = libraries(root)
    owner = owners(root)
    problems = []

    sources = []
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        # The program's folders are those with a build file; build trees have none.
        if folder in UNCHECKED or not os.path.isfile(os.path.join(path, "CMakeLists.txt")):
            continue
        for dirpath, _, files in os.walk(path):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    sources.append(os.path.relpath(os.path.join(dirpath, name), root))

    includes = {f: INCLUDE.findall(read(os.path.join(root, f))) for f in sources}
    for f in sources:
        if f.endswith(".cpp") and f not in owner and f != "app/main.cpp":
            problems.append(f"{f}: no library lists it")
        if f.endswith(".h") and f[:-2] + ".cpp" in owner:
            owner[f] = owner[f[:-2] + ".cpp"]

    def header_library(h, seen=()):
        if h in owner:
            return owner[h]
        if h in seen or h not in includes:
            return None
        needed = {header_library(i, seen + (h,)) for i in includes[h] if i in includes}
        needed.discard(None)
        for lib in order:
            if needed <= reach[lib]:
                owner[h] = lib
                return lib
        return None

    for f in sources:
        lib = header_library(f) if f.endswith(".h") else owner.get(f, "ondari_app" if f == "app/main.cpp" else None)
        if lib is None:
            continue
        for inc in includes[f]:
            if inc not in includes:
                continue  # a library's header, or one of Qt's
            other = header_library(inc)
            if other is not None and other not in reach[lib]:
                problems.append(f"{f} ({lib}) includes {inc} ({other}), which {lib} does not link")

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) across the layers; see ARCHITECTURE.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
