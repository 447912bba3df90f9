#!/usr/bin/env python3
"""Prints "passed failed skipped" for one suite's result file."""
import json
import re
import sys
import xml.etree.ElementTree as ET


def junit(path):
    p = f = s = 0
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status", "")
        if case.find("failure") is not None or case.find("error") is not None or status == "fail":
            f += 1
        elif case.find("skipped") is not None or status in ("notrun", "disabled", "skipped"):
            s += 1
        else:
            p += 1
    return p, f, s


def vitest(path):
    d = json.load(open(path))
    failed = d.get("numFailedTests", 0)
    # A test file that failed to load counts as a failure too.
    failed += sum(1 for r in d.get("testResults", []) if r.get("status") == "failed" and not r.get("assertionResults"))
    return d.get("numPassedTests", 0), failed, d.get("numPendingTests", 0) + d.get("numTodoTests", 0)


def tap(path):
    text = open(path).read()
    def top(key):
        m = re.findall(rf"^# {key} (\d+)$", text, re.M)
        return int(m[-1]) if m else 0
    return top("pass"), top("fail") + top("cancelled"), top("skipped") + top("todo")


kind, path = sys.argv[1], sys.argv[2]
print(*{"junit": junit, "vitest": vitest, "tap": tap}[kind](path))
