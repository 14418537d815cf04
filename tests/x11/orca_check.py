#!/usr/bin/python3
# What Orca speaks for the real program, read from Orca's debug log ("SPEECH OUTPUT" lines are
# logged whether or not a speech synthesizer is there). Keys go in as a user's would (XTest), so
# they pass through Orca as they do on a desktop. Exits 77 where Orca is not installed.
#
# Usage: orca_check.py PROGRAM   (DISPLAY and the session bus set by run-access)
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SIT_STILL_START = "NU KOMMER FOTOGRAFERINGEN ATT SKE!!!"

if shutil.which("orca") is None:
    print("orca_check: Orca is not installed; skipped")
    sys.exit(77)

program = sys.argv[1]
work = tempfile.mkdtemp(prefix="vindara-orca.")
log = os.path.join(work, "orca.debug")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def spoken():
    """Every utterance so far, multi-line ones joined back together."""
    if not os.path.exists(log):
        return []
    text = open(log, encoding="utf-8", errors="replace").read()
    return [m.replace("\n                  ", "\n") for m in re.findall(r"SPEECH OUTPUT: '(.*?)'\{", text, re.S)]


def await_condition(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end and not condition():
        time.sleep(0.05)
    return condition()


def mapped(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
                         capture_output=True, text=True)
    return bool(out.stdout.split())


def screen_reader_on():
    """Orca has switched the assistive technologies on (the status the program asks for)."""
    for name in ("IsEnabled", "ScreenReaderEnabled"):
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                              "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Get",
                              "org.a11y.Status", name], capture_output=True, text=True)
        if "true" in out.stdout:
            return True
    return False


def await_spoken(predicate, seconds=20):
    # Orca works through its events at its own pace, slower on a busy machine, and drops what is
    # stale by then (the memo's text once Tab has moved on): each step waits until Orca has said
    # what the one before brought. Its log is written in blocks, so an utterance may show late; a
    # wait that runs out goes on all the same, and the whole log is judged once Orca has ended.
    await_condition(lambda: any(predicate(s) for s in spoken()), seconds)


orca = subprocess.Popen(["orca", "--debug-file=" + log], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
proc = None
try:
    check(await_condition(screen_reader_on, 30), "Orca has switched assistive technologies on")
    proc = subprocess.Popen([program])
    check(await_condition(lambda: mapped("Vindara 1.0"), 10), "the intro window is up")
    await_spoken(lambda s: s.startswith("Vindara 1.0 bygger"))
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    await_spoken(lambda s: s.startswith("P\u00c5B\u00d6RJA"))
    subprocess.run(["xdotool", "key", "Return"], check=True)
    check(await_condition(lambda: mapped("Form2"), 10), "the progress window is up")
    check(await_condition(lambda: mapped("Vindara"), 15), "the sit-still notice is up")
    await_spoken(lambda s: s == "OK push button.")
finally:
    if proc is not None and proc.poll() is None:
        proc.kill()
        proc.wait()
    orca.terminate()
    try:
        orca.wait(15)
    except subprocess.TimeoutExpired:
        orca.kill()

said = spoken()
shutil.rmtree(work, ignore_errors=True)
for s in said:
    print("     spoken: " + s.replace("\n", " / "))


def after(first, predicate):
    """The index of the first utterance past `first` that matches; -1 when none does."""
    for i in range(first + 1, len(said)):
        if predicate(said[i]):
            return i
    return -1


i = after(-1, lambda s: s == "Vindara 1.0 dialog.")
check(i >= 0, "the intro window: \"Vindara 1.0 dialog.\"")
i = after(i, lambda s: s == "read only text.")
check(i >= 0, "then the memo: \"read only text.\"")
i = after(i, lambda s: s.startswith("Vindara 1.0 bygger p\u00e5 en revolutionerande teknik"))
check(i >= 0, "then the memo's line at the caret")
i = after(i, lambda s: s == "P\u00c5B\u00d6RJA FOTOGRAFERING!!! push button.")
check(i >= 0, "Tab: \"P\u00c5B\u00d6RJA FOTOGRAFERING!!! push button.\"")
i = after(i, lambda s: s == "AVSLUTA / AVBRYT push button.")
check(i >= 0, "Return: the progress window's button")
i = after(i, lambda s: s.startswith("Vindara dialog " + SIT_STILL_START))
check(i >= 0, "the sit-still notice: the dialog's name, then its message")
i = after(i, lambda s: s == "OK push button.")
check(i >= 0, "then its OK button")
check(len([s for s in said if SIT_STILL_START in s]) == 1, "the message said once")

if failures:
    print("%d checks failed" % len(failures))
    sys.exit(1)
