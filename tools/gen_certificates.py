#!/usr/bin/env python3
"""Writes COUNT mill certificates (EN 10168 data groups, schema 0.5, JSON)
of about 20 KB each into FOLDER, for the certificate benchmark: realistic
plate chemistry with limits, a ppm element and a declared CEV, and the mill's
logo (A04) as base64, which makes up most of a real certificate's bytes.
The same seed writes the same files.

    python3 tools/gen_certificates.py FOLDER [COUNT]
"""
import base64
import json
import os
import random
import sys

folder = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
rng = random.Random(20261218)
logo = base64.b64encode(rng.randbytes(11500)).decode()
os.makedirs(folder, exist_ok=True)

ELEMENTS = [  # symbol, low, high, maximum, unit
    ("C", 0.06, 0.20, "0.20", "%"), ("Si", 0.10, 0.50, "0.55", "%"),
    ("Mn", 0.80, 1.60, "1.65", "%"), ("P", 0.005, 0.025, "0.030", "%"),
    ("S", 0.001, 0.015, "0.025", "%"), ("Cr", 0.01, 0.30, "0.30", "%"),
    ("Ni", 0.01, 0.50, "0.50", "%"), ("Mo", 0.001, 0.10, "0.10", "%"),
    ("Cu", 0.01, 0.40, "0.55", "%"), ("V", 0.001, 0.10, "0.12", "%"),
    ("Nb", 0.001, 0.05, "0.05", "%"), ("Ti", 0.001, 0.03, "0.05", "%"),
    ("Al", 0.015, 0.05, "0.06", "%"), ("N", 20, 90, "120", "ppm"),
    ("B", 1, 5, "8", "ppm"),
]

for i in range(count):
    composition = {"C70": "BOF+LF+CC"}
    values = {}
    for k, (symbol, low, high, maximum, unit) in enumerate(ELEMENTS):
        value = rng.uniform(low, high)
        text = "%d" % round(value) if unit == "ppm" else "%.3f" % value
        values[symbol] = float(text) / (10000 if unit == "ppm" else 1)
        entry = {"Symbol": symbol, "Actual": {"Value": text}, "Unit": unit,
                 "Maximum": {"Value": maximum}}
        if symbol == "Mo" and value < 0.005:
            entry["Actual"] = {"Value": "0.005", "Operator": "<"}
        composition["C%d" % (71 + k)] = entry
    v = values
    cev = v["C"] + v["Mn"] / 6 + (v["Cr"] + v["Mo"] + v["V"]) / 5 + (v["Ni"] + v["Cu"]) / 15
    composition["C%d" % (71 + len(ELEMENTS))] = {
        "Symbol": "CEV", "Actual": {"Value": "%.2f" % cev}, "Unit": "%"}
    certificate = {
        "RefSchemaUrl": "https://schemas.materialidentity.org/en10168-schemas/v0.5.0/schema.json",
        "Certificate": {
            "CertificateLanguages": ["EN", "DE"],
            "CommercialTransaction": {
                "A01": {"Name": "Example Plate Mill", "Street": ["Hafenstrasse 1"],
                        "ZipCode": "4020", "City": "Linz", "Country": "AT"},
                "A02": "EN 10204 3.1", "A03": "EPM-2026-%06d" % i, "A04": logo,
                "A05": "Quality Department",
                "A06": {"Name": "Example Fabricator", "Street": ["Werftweg 7"],
                        "ZipCode": "20457", "City": "Hamburg", "Country": "DE"}},
            "ProductDescription": {
                "B01": "Hot rolled heavy plate",
                "B02": {"ProductNorm": ["EN 10025-3"], "SteelDesignation": ["S355NL"]},
                "B07": ["%06d" % (240000 + i)],
                "B09": {"Form": "Plate", "Width": 2500,
                        "Thickness": rng.choice([10, 15, 20, 25, 30, 40, 50, 60]), "Unit": "mm"}},
            "Inspection": [{"C00": "Heat analysis", "ChemicalComposition": composition}],
            "Validation": {"Z01": "The product meets the requirements of the order."}}}
    with open(os.path.join(folder, "EPM-%06d.json" % i), "w") as out:
        json.dump(certificate, out, indent=2)
