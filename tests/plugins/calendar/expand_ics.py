#!/usr/bin/env python3
"""Expands an iCalendar file with python3-icalendar and python3-recurring-ical-events.

Usage: expand_ics.py FILE FROM_MS TO_MS
Prints one line per occurrence, sorted: its UID, start and end in milliseconds since the epoch.
Dates and floating times are read in the process's local zone (TZ).
"""
import datetime
import sys

import icalendar
import recurring_ical_events


def millis(value):
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            value = value.astimezone()  # floating: local time
        return int(value.timestamp() * 1000)
    midnight = datetime.datetime(value.year, value.month, value.day).astimezone()
    return int(midnight.timestamp() * 1000)


def main():
    path, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, "rb") as file:
        calendar = icalendar.Calendar.from_ical(file.read())
    begin = datetime.datetime.fromtimestamp(start / 1000, datetime.timezone.utc)
    finish = datetime.datetime.fromtimestamp(end / 1000, datetime.timezone.utc)
    lines = []
    for event in recurring_ical_events.of(calendar).between(begin, finish):
        first = millis(event["DTSTART"].dt)
        last = millis(event["DTEND"].dt)
        if last > start and first < end:
            lines.append((first, str(event["UID"]), last))
    for first, uid, last in sorted(lines):
        print(uid, first, last)


if __name__ == "__main__":
    main()
