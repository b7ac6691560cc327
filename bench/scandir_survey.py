#!/usr/bin/env python3
"""The survey written the plain way in Python: one os.scandir pass, one stat per ordinary file.

Finds the first FILE_ID.DIZ and the first *.NFO (ignoring case), counts the ordinary files and
keeps the strictly oldest and newest local day in directory order, then prints the lines the
sample template gives, with '-' between the date fields.
"""
import os
import sys
import time


def local_day(seconds):
    t = time.localtime(seconds)
    if t.tm_year < 1980:
        return (1980, 1, 1)
    if t.tm_year > 2107:
        return (2107, 12, 31)
    return (t.tm_year, t.tm_mon, t.tm_mday)


def date_text(day):
    return "%d-%02d-%02d" % (day[0] - 1900, day[1], day[2])


def main():
    desc = info = oldest = newest = None
    count = 0
    with os.scandir(sys.argv[1]) as entries:
        for entry in entries:
            if entry.name.startswith(".") or not entry.is_file():
                continue
            day = local_day(entry.stat().st_mtime)
            lower = entry.name.lower()
            if desc is None and lower == "file_id.diz":
                desc = day
            if info is None and lower.endswith(".nfo"):
                info = day
            if newest is None or day > newest:
                newest = day
            if oldest is None or day < oldest:
                oldest = day
            count += 1
    if desc is None:
        return 1
    info_text = date_text(info) if info else "MISSING"
    print("Added %s, info file %s" % (date_text(desc), info_text))
    print("%d files from %s to %s" % (count, date_text(oldest), date_text(newest)))
    return 0


sys.exit(main())
