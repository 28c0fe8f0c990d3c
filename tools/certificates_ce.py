#!/usr/bin/env python3
"""The yardstick of the certificate benchmark: reads every .json
certificate in FOLDER with Python's json module and prints, per chemical
analysis, the file, the heat and CE(IIW) computed in floating point, as a
short script written for the job would.

    python3 tools/certificates_ce.py FOLDER
"""
import json
import os
import sys

folder = sys.argv[1]
out = []
for name in sorted(os.listdir(folder)):
    if not name.lower().endswith(".json"):
        continue
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        certificate = json.load(f)["Certificate"]
    inspections = certificate.get("Inspection", [])
    if isinstance(inspections, dict):
        inspections = [inspections]
    heat = " ".join(certificate["ProductDescription"].get("B07", []))
    for inspection in inspections:
        composition = inspection.get("ChemicalComposition")
        if not composition:
            continue
        e = {}
        for entry in composition.values():
            if isinstance(entry, dict) and "Symbol" in entry:
                actual = entry["Actual"]
                value = float(actual["Value"] if isinstance(actual, dict) else actual)
                if entry.get("Unit") == "ppm":
                    value /= 10000
                e[entry["Symbol"].capitalize()] = value
        g = lambda s: e.get(s, 0.0)
        ce = g("C") + g("Mn") / 6 + (g("Cr") + g("Mo") + g("V")) / 5 + (g("Ni") + g("Cu")) / 15
        out.append("%s,%s,%.6g" % (name, heat, ce))
sys.stdout.write("\n".join(out) + "\n")
