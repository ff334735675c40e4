#!/usr/bin/env python3
"""Writes a big catalogue made by the Windows version for bench_jetconvert.

    make_jet_catalogue.py OUT.kvr [DISKS] [FILES] [--tool PATH/jetwrite.py]

The tables and columns are those of the version-13 test catalogue
(tests/app/catalogue/jet/catalogue13.json); the rows are made up: DISKS disks
(default 1,000) with FILES files in all (default 1,000,000), 50 files to a
folder, and a row for each folder. The Jet file is written by jetwrite.py (by default the one in
../shared/tools beside the repository).
"""
import argparse
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)

parser = argparse.ArgumentParser()
parser.add_argument("out")
parser.add_argument("disks", nargs="?", type=int, default=1000)
parser.add_argument("files", nargs="?", type=int, default=1000000)
parser.add_argument("--tool", default=os.path.join(root, "..", "shared", "tools", "jetwrite.py"))
args = parser.parse_args()

sys.path.insert(0, os.path.dirname(os.path.abspath(args.tool)))
import jetwrite  # noqa: E402

with open(os.path.join(root, "tests", "app", "catalogue", "jet", "catalogue13.json"), encoding="utf-8") as f:
    description = json.load(f)
description.pop("comment", None)
tables = {t["name"]: t for t in description["tables"]}
for t in tables.values():
    t["rows"] = []

tables["CATEGORIES"]["rows"] = [{"CATEGORY": "Default"}, {"CATEGORY": "Backups"}]
tables["DBINFO"]["rows"] = [["Benchmark", "2004-03-15 18:00:00", "", 13]]

per_disk = args.files // args.disks
paths = tables["PATHS"]["rows"]
for disk in range(args.disks):
    serial = 1000003 * (disk + 1) % 2147483647
    tables["CDS"]["rows"].append({
        "SerialNO": serial, "Title": "Disk %04d" % disk, "Description": "made for the benchmark",
        "DiskType": "HARDDISK", "CatID": 1 + disk % 2, "TotalSize": 4.7e9, "ItemsCount": per_disk,
        "Added": "2004-03-15 18:22:05", "nID": disk + 1})
    folder = -1
    for n in range(per_disk):
        if n % 50 == 0:
            folder = len(paths)
            paths.append({"SerialNO": serial, "Filename": "", "Path": "\\Folder %d\\" % (n // 50),
                          "ISFolder": True, "ParentID": -1, "RootID": 0, "HasChilds": True,
                          "CreatedDate": "2003-11-20 14:00:00", "ModifiedDate": "2004-03-10 09:30:15",
                          "SIZE": 0.0})
        paths.append({"SerialNO": serial, "Filename": "file %d.txt" % n, "Path": "\\Folder %d\\" % (n // 50),
                      "ISFolder": False, "ParentID": folder, "RootID": 0, "HasChilds": False,
                      "CreatedDate": "2003-11-20 14:00:00", "ModifiedDate": "2004-03-10 09:30:15",
                      "SIZE": float(1000 + n), "EXT": "txt"})

with open(args.out, "wb") as f:
    f.write(jetwrite.write_database(description))
