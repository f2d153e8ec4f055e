#!/usr/bin/env python3
"""Checks the compiled help file: a real ITSF (compiled HTML help) file whose directory lists every page,
whose pages, contents and index come back out (with extract_chmLib) as the sources in GBK, whose
title and language are Simplified Chinese, and whose links all lead to pages inside it.

usage: check_help_file.py HELP.chm HELP_SOURCE_DIR
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def encint(buf, pos):
    value = 0
    while True:
        b = buf[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, pos


def list_directory(data):
    """The names in the file's directory, from its listing chunks (PMGL)."""
    if data[:4] != b"ITSF":
        raise ValueError("no ITSF signature")
    # Header section table: [0] the header section, [1] the directory (offset, length), each 2 x u64.
    dir_offset, dir_length = struct.unpack_from("<QQ", data, 0x48)
    itsp = data[dir_offset:dir_offset + dir_length]
    if itsp[:4] != b"ITSP":
        raise ValueError("no ITSP directory header")
    header_length, = struct.unpack_from("<I", itsp, 0x08)
    chunk_size, = struct.unpack_from("<I", itsp, 0x10)
    chunks, = struct.unpack_from("<I", itsp, 0x2C)
    names = {}
    for i in range(chunks):
        chunk = itsp[header_length + i * chunk_size:header_length + (i + 1) * chunk_size]
        if chunk[:4] != b"PMGL":
            continue
        free, = struct.unpack_from("<I", chunk, 4)
        pos, end = 20, chunk_size - free
        while pos < end:
            length, pos = encint(chunk, pos)
            name = chunk[pos:pos + length].decode("utf-8")
            pos += length
            section, pos = encint(chunk, pos)
            offset, pos = encint(chunk, pos)
            size, pos = encint(chunk, pos)
            names[name] = (section, offset, size)
    return names


def system_records(raw):
    """The #SYSTEM file's records: code -> data."""
    records, pos = {}, 4
    while pos + 4 <= len(raw):
        code, length = struct.unpack_from("<HH", raw, pos)
        records[code] = raw[pos + 4:pos + 4 + length]
        pos += 4 + length
    return records


def project_files(hhp):
    files, in_files = [], False
    for line in open(hhp, encoding="utf-8"):
        line = line.strip()
        if line.startswith("["):
            in_files = line == "[FILES]"
        elif in_files and line:
            files.append(line)
    return files


def main():
    chm, source_dir = sys.argv[1], sys.argv[2]
    data = open(chm, "rb").read()
    check(data[:4] == b"ITSF", "the file does not start with ITSF")
    names = list_directory(data)
    pages = project_files(os.path.join(source_dir, "Help.hhp"))
    check(len(pages) >= 8, f"the project lists only {len(pages)} files")
    for name in pages + ["Help.hhc", "Help.hhk"]:
        entry = names.get("/" + name)
        if check(entry is not None, f"/{name} is not in the directory"):
            check(entry[2] > 0, f"/{name} is empty in the directory")
    for name in ["/#SYSTEM", "/#TOPICS", "/#URLSTR", "::DataSpace/Storage/MSCompressed/Content"]:
        check(name in names, f"{name} is not in the directory")

    out = tempfile.mkdtemp(prefix="lexora-help-")
    try:
        run = subprocess.run(["extract_chmLib", chm, out], capture_output=True, text=True)
        check(run.returncode == 0, f"extract_chmLib failed: {run.stderr}")
        for name in pages + ["Help.hhc", "Help.hhk"]:
            path = os.path.join(out, name)
            if not check(os.path.isfile(path), f"{name} did not come out of the file"):
                continue
            raw = open(path, "rb").read()
            if not name.endswith((".html", ".hhc", ".hhk", ".css")):
                check(raw == open(os.path.join(source_dir, name), "rb").read(), f"{name} differs from its source")
                continue
            try:
                text = raw.decode("gbk")
            except UnicodeDecodeError as e:
                check(False, f"{name} is not GBK text: {e}")
                continue
            source = open(os.path.join(source_dir, name), encoding="utf-8").read()
            check(text == source.replace("charset=utf-8", "charset=gb2312"),
                  f"{name} differs from its source")
            if name.endswith(".html"):
                check('charset=gb2312' in text, f"{name} does not name its code page")
                for link in re.findall(r'(?:href|src)="([^"#:]+)', text):
                    check(("/" + link) in names, f"{name} links to {link}, which is not in the file")
        for name in ["Help.hhc", "Help.hhk"]:
            text = open(os.path.join(out, name), "rb").read().decode("gbk")
            for local in re.findall(r'name="Local" value="([^"]+)"', text):
                check(local in pages, f"{name} points at {local}, which is not a page")

        records = system_records(open(os.path.join(out, "#SYSTEM"), "rb").read())
        check(records.get(3, b"").rstrip(b"\0").decode("gbk", "replace") == "Lexora 帮助",
              "the title is not 'Lexora 帮助' in GBK")
        lcid = struct.unpack_from("<I", records.get(4, b"\0" * 4), 0)[0]
        check(lcid == 0x804, f"the language is {lcid:#x}, not Simplified Chinese (0x804)")

        # The subjects a user looks for, each in the page that covers it.
        expected = {
            "lookup.html": ["Enter", "√ 模糊查找", "精确查找", "输入历史", "按释义反查"],
            "results.html": ["导航", "复制", "隐藏"],
            "capture.html": ["鼠标取词 (&amp;M)", "at-spi2-core", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                             "Firefox", "Chromium", "终端", "只解释这个词本身", "复数和所有格"],
            "floating.html": ["图钉", "拖动", "自动隐藏"],
            "tray.html": ["四种托盘图标", "红色禁止符号"],
            "dictionary.html": ["slc.qrf", "当前工作目录", "lexora-dict build", "dump", "sql", "lookup",
                                "encipher", "decipher"],
            "troubleshooting.html": ["托盘", "无障碍总线", "Not a valid password.", "损坏"],
        }
        for page, words in expected.items():
            path = os.path.join(out, page)
            if not os.path.isfile(path):
                continue
            text = open(path, "rb").read().decode("gbk")
            for word in words:
                check(word in text, f"{page} does not cover '{word}'")
    finally:
        shutil.rmtree(out, ignore_errors=True)

    for f in failures:
        print("FAIL:", f)
    print(f"help file {chm}: {len(names)} directory entries, {len(pages)} project files, "
          f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
