#!/usr/bin/env python3
"""The page's workbook as a spreadsheet shows it: LibreOffice Calc, headless,
saves the worksheet of the page's workbook (web_workbook, the bridge's run
natively) and that of cecalc-cli --xlsx for the same run as CSV with every
cell as shown, and the two are the same bytes; for a CSV batch with every
kind of column and failing rows, and for the certificates of the fixture
folder.

usage: xlsx_package_libreoffice_test.py CECALC_CLI CECALC_GEN_COMPOSITIONS WEB_WORKBOOK
                                        SOFFICE CERTIFICATES_DIR
"""

import os
import subprocess
import sys
import tempfile
import zipfile

CLI, GEN, WEB, SOFFICE, CERTIFICATES = [os.path.abspath(arg) for arg in sys.argv[1:6]]

CONDITIONS = [("--extras", "extras"), ("--thickness", "thickness=20"),
              ("--hydrogen", "hydrogen=5"), ("--heat-input", "heatInput=1"),
              ("--working-temperature", "workingTemperature=100"), ("--joint", "joint=tee"),
              ("--shape-factor", "shapeFactor=0.5"), ("--t85-target", "t85Target=5:15")]
CLI_CONDITIONS = [word for option, key in CONDITIONS
                  for word in ([option] + ([key.split("=", 1)[1]] if "=" in key else []))]
WEB_CONDITIONS = [key for _, key in CONDITIONS]

EXPORT = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"

# Failing rows, quotes, exponents, negative results, Windows-1252 texts,
# control characters, what reads as an escape, characters XML cannot hold,
# markup characters.
OTHER_ROWS = (
    b'H1,x,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
    b'H2,"a, ""b"" <i>&amp;</i>",0.16,1.40\n'
    b'H3,tiny,1e-9,0,0,0,0,0,0,0,0,0,0,0\n'
    b'H5,big,90000000000000000,0,0,0,0,0,0,0,0,0,0,0\n'
    b'H6,"multi\nline",-0.5,0,0,0,0,0,0,0,0,0,0,0\n'
    b'caf\xe9,\x80 \x85 \x81 \x9f \xff,0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
    b'H9,"\x01\x1f\ttab _x000D_ _x005F_ _X0041_ \xef\xbf\xbf nul\x00end",0.16,1.40,0.35,0.20,0.10,'
    b'0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
    b'H10, lead and trail ,0.16,x\xe9,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n'
)


def run(args, stdin, want_status, failures, name, cwd=None):
    done = subprocess.run(args, input=stdin, capture_output=True, cwd=cwd,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), check=False)
    if done.returncode != want_status:
        failures.append("%s: exit %d: %s" % (name, done.returncode, done.stderr.decode()))
    return done


def main():
    failures = []
    generated = subprocess.run([GEN, "500", "5"], capture_output=True, check=True).stdout
    text = generated + OTHER_ROWS
    names = sorted(os.listdir(CERTIFICATES))
    with tempfile.TemporaryDirectory() as folder:
        books = {}
        # The CSV batch, some rows failing on purpose.
        native = os.path.join(folder, "native-csv.xlsx")
        cli_run = run([CLI, "--csv", "--xlsx", native] + CLI_CONDITIONS, text, 1, failures,
                      "cecalc-cli --csv")
        page = run([WEB, "csv", "xlsx"] + WEB_CONDITIONS, text, 1, failures, "the page's csv")
        if page.stderr != cli_run.stderr.replace(b"cecalc-cli: ", b"").replace(b"--decimal",
                                                                              b"decimal"):
            failures.append("messages: the page's %r, cecalc-cli's %r" % (page.stderr,
                                                                         cli_run.stderr))
        books["csv"] = (native, page.stdout)
        # The certificates, with the preheat from their own thickness.
        native = os.path.join(folder, "native-certificates.xlsx")
        run([CLI, "--certificates", "--xlsx", native, "--extras", "--hydrogen", "5",
             "--heat-input", "1.2"] + names, None, 0, failures, "cecalc-cli --certificates",
            cwd=CERTIFICATES)
        page = run([WEB, "certificates", "xlsx", "extras", "hydrogen=5", "heatInput=1.2", "--"]
                   + names, None, 0, failures, "the page's certificates", cwd=CERTIFICATES)
        books["certificates"] = (native, page.stdout)
        to_convert = []
        for kind, (native, page_bytes) in books.items():
            page_book = os.path.join(folder, "page-%s.xlsx" % kind)
            with open(page_book, "wb") as book:
                book.write(page_bytes)
            try:
                with zipfile.ZipFile(page_book) as archive:
                    if archive.testzip() is not None:
                        failures.append("%s: a part's CRC-32 is wrong" % kind)
            except zipfile.BadZipFile as error:
                failures.append("%s: not a ZIP archive: %s" % (kind, error))
            to_convert += [native, page_book]
        profile = "-env:UserInstallation=file://" + os.path.join(folder, "profile")
        converted = subprocess.run([SOFFICE, profile, "--headless", "--convert-to", EXPORT,
                                    "--outdir", folder] + to_convert, capture_output=True,
                                   check=False, timeout=600)
        if converted.returncode != 0:
            failures.append("LibreOffice: exit %d: %s" % (converted.returncode,
                                                          converted.stderr.decode()))
        for kind in books:
            shown = []
            for prefix in ("native", "page"):
                path = os.path.join(folder, "%s-%s.csv" % (prefix, kind))
                shown.append(open(path, "rb").read() if os.path.exists(path) else None)
            if shown[0] is None or shown[1] is None:
                failures.append("%s: LibreOffice did not convert both workbooks" % kind)
            elif shown[0] != shown[1]:
                native_lines, page_lines = shown[0].split(b"\n"), shown[1].split(b"\n")
                for r, (a, b) in enumerate(zip(native_lines, page_lines)):
                    if a != b:
                        failures.append("%s: row %d shows %r, natively %r" % (kind, r + 1, b, a))
                        break
                if len(native_lines) != len(page_lines):
                    failures.append("%s: %d rows shown, natively %d" % (
                        kind, len(page_lines), len(native_lines)))
            elif shown[0].count(b"\n") < (4 if kind == "certificates" else 500):
                failures.append("%s: only %d rows shown" % (kind, shown[0].count(b"\n")))
    for message in failures:
        print("FAIL:", message)
    if failures:
        return 1
    print("the page's workbooks show what cecalc-cli's show")
    return 0


sys.exit(main())
