#!/usr/bin/env python3
"""Prints "passed failed skipped" for one suite's result file, or with
--failures, each failing test's name and the first lines of its message."""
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


ANSI = re.compile(r"\x1b\[[0-9;]*m")


def short(message, lines=4):
    kept = [l.rstrip() for l in ANSI.sub("", message).splitlines() if l.strip()][:lines]
    return "\n".join("    " + l[:300] for l in kept)


def junit_failures(path):
    for case in ET.parse(path).getroot().iter("testcase"):
        bad = case.find("failure")
        if bad is None:
            bad = case.find("error")
        if bad is not None:
            yield case.get("name", "?"), (bad.get("message") or "") + "\n" + (bad.text or "")


def vitest_failures(path):
    for r in json.load(open(path)).get("testResults", []):
        if r.get("status") == "failed" and not r.get("assertionResults"):
            yield r.get("name", "?"), r.get("message", "")
        for a in r.get("assertionResults", []):
            if a.get("status") == "failed":
                yield a.get("fullName", "?"), "\n".join(a.get("failureMessages", []))


def tap_failures(path):
    lines = open(path).read().splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"^\s*not ok \d+ - (.*)$", line)
        if not m:
            continue
        # The YAML block under the line: the message, what was expected and seen, where.
        detail, skipping = [], False
        for follow in lines[i + 1 : i + 60]:
            text = follow.strip()
            if re.match(r"^(not )?ok \d+ ", text) or text == "...":
                break
            key = re.match(r"^(\w+):", text)
            if key:
                skipping = key.group(1) in ("duration_ms", "failureType", "stack", "type", "code")
            if text in ("---", "|-") or skipping or text.startswith("at ") or text.endswith(": |-"):
                continue
            detail.append(text)
        yield m.group(1), "\n".join(detail)


args = sys.argv[1:]
if args[0] == "--failures":
    kind, path = args[1], args[2]
    found = {"junit": junit_failures, "vitest": vitest_failures, "tap": tap_failures}[kind](path)
    for name, message in found:
        print(f"  {name}")
        if message.strip():
            print(short(message))
else:
    kind, path = args[0], args[1]
    print(*{"junit": junit, "vitest": vitest, "tap": tap}[kind](path))
