#!/usr/bin/env python3
"""Reads an exported list with Python's own csv or json module and prints
each device as one JSON object per line, with the fields as read."""
import csv
import json
import sys

path, kind = sys.argv[1], sys.argv[2]
with open(path, newline="", encoding="utf-8") as f:
    if kind == "csv":
        rows = list(csv.DictReader(f, strict=True))
    else:
        rows = json.load(f)
for row in rows:
    print(json.dumps(row, ensure_ascii=False, sort_keys=True))
