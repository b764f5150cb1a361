#!/usr/bin/env python3
"""Fails when a logic library needs a symbol that Qt's GUI or Widgets module defines.

usage: check_no_gui_symbols.py --forbidden LIB.so [...] [--remove-on-failure] ARCHIVE.a [ARCHIVE.a ...]

Each offending object file is named with the symbols it needs, demangled. As a
build step it removes a failing archive, so the next build links and checks it
again instead of finding it up to date.
"""
import argparse
import os
import subprocess
import sys


def nm(*args):
    return subprocess.run(["nm", "--format=posix", *args], check=True, capture_output=True, text=True).stdout


def defined_symbols(shared_library):
    names = set()
    for line in nm("-D", "--defined-only", shared_library).splitlines():
        fields = line.split()
        if len(fields) >= 2:
            names.add(fields[0].split("@")[0])
    return names


def undefined_by_object(archive):
    # Lines look like "lib.a[file.o]: _ZN7QWidget4showEv U".
    needs = {}
    for line in nm("-A", "--undefined-only", archive).splitlines():
        where, _, rest = line.partition(": ")
        fields = rest.split()
        if fields:
            needs.setdefault(where, set()).add(fields[0])
    return needs


def demangle(names):
    return subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True).stdout.split("\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--forbidden", action="append", required=True)
    parser.add_argument("--remove-on-failure", action="store_true")
    parser.add_argument("archives", nargs="+")
    options = parser.parse_args()

    forbidden = set()
    for library in options.forbidden:
        forbidden |= defined_symbols(library)

    failed = False
    for archive in options.archives:
        offenders = 0
        for obj, names in sorted(undefined_by_object(archive).items()):
            bad = sorted(names & forbidden)
            if not bad:
                continue
            offenders += 1
            print(f"{obj} needs Qt GUI or Widgets symbols; logic code links QtCore at most:", file=sys.stderr)
            for name in demangle(bad)[:10]:
                print(f"    {name}", file=sys.stderr)
        if offenders and options.remove_on_failure:
            os.remove(archive)
        failed = failed or offenders > 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
