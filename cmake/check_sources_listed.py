#!/usr/bin/env python3
"""Fails when a C or C++ source file, or a folder with a CMakeLists.txt, is
named by no CMakeLists.txt, so it would silently stay out of the build.

usage: check_sources_listed.py SOURCE_ROOT

A source counts as named when its file name appears in the CMakeLists.txt of
its own folder or of a folder above it, or its path from the root appears in
any CMakeLists.txt. A folder counts when the nearest CMakeLists.txt above it
calls add_subdirectory() with its name, or any names its path from the root.
"""
import os
import re
import sys

SKIPPED = re.compile(r"^(build.*|out|\..*|__pycache__|node_modules)$")


def main():
    root = os.path.abspath(sys.argv[1])
    lists = {}
    sources = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not (folder == root and SKIPPED.match(d)) and not d.startswith("."))
        relative = os.path.relpath(folder, root)
        relative = "" if relative == "." else relative
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                lists[relative] = f.read()
        sources += [os.path.join(relative, name) for name in files if name.endswith((".cpp", ".c"))]

    everything = "\n".join(lists.values())
    missing = []
    for source in sorted(sources):
        folder, name = os.path.split(source)
        word = re.compile(r"(^|[\s/(\"])" + re.escape(name) + r"($|[\s)\"])", re.M)
        above = [f for f in lists if f == "" or folder == f or folder.startswith(f + os.sep)]
        if not any(word.search(lists[f]) for f in above) and source not in everything:
            missing.append(f"{source}: named by no CMakeLists.txt")
    for folder in sorted(f for f in lists if f):
        parent, name = os.path.split(folder)
        while parent and parent not in lists:
            parent = os.path.dirname(parent)
        called = re.search(r"add_subdirectory\(\s*" + re.escape(name) + r"[\s)]", lists.get(parent, ""))
        if not called and not re.search(r"add_subdirectory\([^)]*" + re.escape(folder) + r"[\s)]", everything):
            missing.append(f"{folder}/: no add_subdirectory() reaches it")
    for line in missing:
        print(line, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
