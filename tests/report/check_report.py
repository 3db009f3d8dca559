#!/usr/bin/env python3
"""quorlen-report on a folder of lists written here after docs/tel-format.md, with one
damaged list; its CSV read back with Python's csv module and its workbook with openpyxl."""

import csv
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib
import zipfile
from datetime import datetime, timezone
from xml.etree import ElementTree

import openpyxl

FIELDS = ([(f"Tel{k}", 1, 20) for k in range(1, 6)] + [(f"Mark{k}", 2, 0) for k in range(1, 6)]
          + [(f"Note{k}", 1, 10) for k in range(1, 6)])


def tel_file(rows):
    """A tel file of rows, each a list of up to five (number, code, note) slots."""
    out = bytearray(b"\x89QTEL\r\n\x1a" + struct.pack("<HH", 1, 15))
    for name, kind, width in FIELDS:
        out += bytes([len(name)]) + name.encode() + struct.pack("<BH", kind, width)
    out += struct.pack("<I", len(rows))
    for slots in rows:
        slots = slots + [(None, None, None)] * (5 - len(slots))
        values = [s[0] for s in slots] + [s[1] for s in slots] + [s[2] for s in slots]
        for value in values:
            if value is None:
                out += b"\x00"
            elif isinstance(value, int):
                out += b"\x02" + struct.pack("<i", value)
            else:
                data = value.encode()
                out += b"\x01" + struct.pack("<H", len(data)) + data
    out += struct.pack("<I", zlib.crc32(bytes(out)))
    return bytes(out)


A_ROWS = [
    [("44-07-93", 1, 'a;b "c"'), ("44-07-94", 2, "Нет\nда"), ("44-07-95", 42, "x\r\ny"),
     ("44-07-96", None, None), ("44-07-97", 99, 'ё;"')],
    # The last row is not full: its empty slots are no numbers.
    [("44-07-98", 3, "")],
]
# A note that reads like Excel's escape of a control character must stay as it is.
B_ROWS = [[("44-08-01", 1, "_x0041_"), ("44-08-02", 5, "Офис")]]

# (list, row, slot, number, code, legend, note) of every number, as the exports hold them.
EXPECTED = [
    ("a.tel", 1, 1, "44-07-93", 1, "Опрошен", 'a;b "c"'),
    ("a.tel", 1, 2, "44-07-94", 2, "Отказ", "Нет\nда"),
    ("a.tel", 1, 3, "44-07-95", 42, "", "x\r\ny"),
    ("a.tel", 1, 4, "44-07-96", None, "Не обработан", ""),
    ("a.tel", 1, 5, "44-07-97", 99, "Не существует телефон", 'ё;"'),
    ("a.tel", 2, 1, "44-07-98", 3, "Не взяли трубку/занято", ""),
    ("b.tel", 1, 1, "44-08-01", 1, "Опрошен", "_x0041_"),
    ("b.tel", 1, 2, "44-08-02", 5, "Не квартира", "Офис"),
]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def record_ends(raw):
    """The line breaks of a CSV file outside its quoted fields."""
    ends, quoted, k = [], False, 0
    while k < len(raw):
        c = raw[k:k + 1]
        if c == b'"':
            quoted = not quoted
        elif not quoted and c in (b"\r", b"\n"):
            end = raw[k:k + 2] if raw[k:k + 2] == b"\r\n" else c
            ends.append(end)
            k += len(end)
            continue
        k += 1
    return ends


ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def excel_reads(stored):
    """The text Excel shows for a stored string: each _xHHHH_ is that character."""
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), stored)


def openpyxl_shows(text):
    """What openpyxl 3.0 returns for a cell that Excel shows as text: it leaves the escapes
    of control characters as they are and only drops the "x005F_" of an escaped underscore."""
    if text is None:
        return None
    text = ESCAPE.sub(lambda m: "_x005F_" + m.group(0)[1:], text)
    text = re.sub(r"[\x00-\x08\x0b-\x1f]", lambda m: f"_x{ord(m.group(0)):04X}_", text)
    return text.replace("x005F_", "")


def shared_strings(path):
    """Every text of a workbook as Excel reads it."""
    ns = {"s": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as book:
        root = ElementTree.fromstring(book.read("xl/sharedStrings.xml"))
    return {excel_reads("".join(t.text or "" for t in si.iterfind(".//s:t", ns)))
            for si in root.iterfind("s:si", ns)}


def local_iso(path):
    """The modification time of a file, to the second, as the exports write the time of a
    version 1 list's codes: ISO 8601 in the local time with its offset."""
    seconds = os.stat(path).st_mtime_ns // 10**9
    return datetime.fromtimestamp(seconds, tz=timezone.utc).astimezone().isoformat()


def run(tool, *args, config=None):
    """The tool, its Quorlen.ini looked for in config (a folder without one when None), so
    that the settings of whoever runs the test never count."""
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = config or os.path.join(tempfile.gettempdir(), "quorlen-no-config")
    return subprocess.run([tool, *args], capture_output=True, text=True, env=env)


def check_added_codes(tool, work, lists):
    """Codes added in Quorlen.ini's [Codes] and e entered in [Outcomes] reach the figures and
    the workbook; a bad line is told on stderr and leaves the rest."""
    config = os.path.join(work, "config")
    os.mkdir(config)
    with open(os.path.join(config, "Quorlen.ini"), "w", encoding="utf-8") as f:
        f.write("[Codes]\n42=Автоответчик;NC\n43=Без класса\n44=Частичное интервью;P\n"
                "[Outcomes]\nE=0,5\n")
    xlsx_path = os.path.join(work, "codes.xlsx")
    result = run(tool, "--json", "--xlsx", xlsx_path, os.path.join(lists, "a.tel"),
                 os.path.join(lists, "b.tel"), config=config)
    check(result.returncode == 0, f"a bad settings line fails nothing: {result.returncode}")
    check("[Codes] 43=Без класса" in result.stderr, f"the bad line is told: {result.stderr!r}")
    total = json.loads(result.stdout)["total"]
    check([c["code"] for c in total["codes"]] == [1, 2, 3, 4, 5, 99, 42, 44, None],
          f"the added codes follow the six: {[c['code'] for c in total['codes']]}")
    check(total["codes"][6]["legend"] == "Автоответчик", f"legend {total['codes'][6]}")
    # I = 2, R = 1, NC = 1 (code 42), UH = 2, NE = 2; e entered as 0.5.
    classes = total["classes"]
    check((classes["I"], classes["R"], classes["NC"], classes["UH"], classes["UO"],
           classes["NE"], classes["P"]) == (2, 1, 1, 2, 0, 2, 0), f"classes {classes}")
    check(total["e"] == {"value": 0.5, "method": "entered"}, f"e {total['e']}")
    check(abs(total["rates"]["RR1"] - 2 / 6) < 1e-12, f"RR1 {total['rates']['RR1']}")
    check(abs(total["rates"]["RR3"] - 2 / (4 + 0.5 * 2)) < 1e-12, f"RR3 {total['rates']}")
    check(abs(total["rates"]["CON2"] - 3 / (4 + 0.5 * 2)) < 1e-12, f"CON2 {total['rates']}")
    header = list(openpyxl.load_workbook(xlsx_path)["Сводка"].iter_rows(values_only=True))[0]
    at = header.index("99 Не существует телефон")
    check(header[at + 1:at + 3] == ("42 Автоответчик", "44 Частичное интервью"),
          f"the workbook's code columns {header}")
    check(header[-2:] == ("e", "Как найдено e"), f"the workbook's e columns {header}")

    table = run(tool, os.path.join(lists, "a.tel"), config=config)
    check("e = 0,50 (задано)" in table.stdout and "Автоответчик" in table.stdout,
          f"the table: {table.stdout}")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        lists = os.path.join(work, "lists")
        os.mkdir(lists)
        for name, rows in (("a.tel", A_ROWS), ("b.tel", B_ROWS)):
            with open(os.path.join(lists, name), "wb") as f:
                f.write(tel_file(rows))
        damaged = bytearray(tel_file(B_ROWS))
        damaged[150] ^= 0xFF
        with open(os.path.join(lists, "c.tel"), "wb") as f:
            f.write(damaged)
        csv_path = os.path.join(work, "out.csv")
        xlsx_path = os.path.join(work, "out.xlsx")

        result = run(tool, "--csv", csv_path, "--xlsx", xlsx_path, "--json", lists)
        check(result.returncode == 1, f"a damaged list gives exit 1, not {result.returncode}")
        check("c.tel" in result.stderr and "повреждён" in result.stderr,
              f"stderr names the damaged file: {result.stderr!r}")
        summary = json.loads(result.stdout)
        check([l["name"] for l in summary["lists"]] == ["a.tel", "b.tel"], "both lists counted")
        total = summary["total"]
        check((total["numbers"], total["worked"], total["completes"]) == (8, 7, 2),
              f"totals {total['numbers']}, {total['worked']}, {total['completes']}")
        # I = 2, R = 1, UH = 1 + 1, UO = 1, NE = 2.
        check(abs(total["rates"]["RR1"] - 2 / 6) < 1e-12, f"RR1 {total['rates']['RR1']}")
        check(abs(total["rates"]["RR3"] - 2 / (3 + 0.6 * 3)) < 1e-12,
              f"RR3 {total['rates']['RR3']}")

        table = run(tool, os.path.join(lists, "b.tel"))
        check(table.returncode == 0, f"one good list gives exit 0, not {table.returncode}")
        check("Не квартира" in table.stdout and "COOP1  100,0 %" in table.stdout,
              f"the table: {table.stdout}")

        with open(csv_path, "rb") as f:
            raw = f.read()
        check(raw.startswith(b"\xef\xbb\xbf"), "CSV begins with a byte order mark")
        check(record_ends(raw) == [b"\r\n"] * (len(EXPECTED) + 1),
              f"every line of the CSV ends in CR LF: {record_ends(raw)}")
        with open(csv_path, newline="", encoding="utf-8-sig") as f:
            rows = list(csv.reader(f, delimiter=";"))
        check(rows[0] == ["Список", "Строка", "Место", "Телефон", "Код", "Расшифровка",
                          "Примечание", "Время", "Интервьюер"], f"CSV header {rows[0]}")
        # A version 1 list's codes were set when its file was written, by nobody known.
        times = {name: local_iso(os.path.join(lists, name)) for name in ("a.tel", "b.tel")}
        want = [[str(v) if v is not None else "" for v in line]
                + [times[line[0]] if line[4] is not None else "", ""] for line in EXPECTED]
        check(rows[1:] == want, f"CSV lines {rows[1:]}")

        book = openpyxl.load_workbook(xlsx_path)
        check(book.sheetnames == ["Сводка", "a", "b"], f"sheets {book.sheetnames}")
        for name in ("a", "b"):
            sheet = book[name]
            check(sheet.freeze_panes == "A2", f"sheet {name}: header row frozen")
            got = list(sheet.iter_rows(min_row=2, values_only=True))
            want = [tuple(None if v in ("", None) else v for v in line[1:6])
                    + (openpyxl_shows(line[6] or None),)
                    for line in EXPECTED if line[0] == f"{name}.tel"]
            check(got == want, f"sheet {name}: {got}")
            check(all(isinstance(row[3], int) for row in got if row[3] is not None),
                  f"sheet {name}: codes are numbers")
            for column, values in zip("ABCDEF", zip(*sheet.iter_rows(values_only=True))):
                widest = max(len(str(v)) for v in values if v is not None)
                check(sheet.column_dimensions[column].width >= widest,
                      f"sheet {name}: column {column} wide enough for {widest} characters")
        texts = shared_strings(xlsx_path)
        missing = [line[6] for line in EXPECTED if line[6] and line[6] not in texts]
        check(not missing, f"notes Excel would not show as they are: {missing}")
        summary_sheet = book["Сводка"]
        lines = list(summary_sheet.iter_rows(values_only=True))
        header = lines[0]
        by_name = {line[0]: dict(zip(header, line)) for line in lines[1:]}
        check(set(by_name) == {"a.tel", "b.tel", "Итого"}, f"summary lines {list(by_name)}")
        check(by_name["Итого"]["Номеров"] == 8 and by_name["a.tel"]["5 Не квартира"] == 0
              and by_name["b.tel"]["5 Не квартира"] == 1 and by_name["a.tel"]["Другие коды"] == 1,
              f"summary counts {by_name}")
        check(abs(by_name["b.tel"]["COOP1"] - 1.0) < 1e-12, f"summary COOP1 {by_name['b.tel']}")

        check_added_codes(tool, work, lists)

        for args in ([], ["--bogus", lists], ["--csv"], ["--json"]):
            usage = run(tool, *args)
            check(usage.returncode == 2 and "Использование" in usage.stderr,
                  f"{args}: usage error exit 2, got {usage.returncode}")

    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
