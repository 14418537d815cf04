#!/usr/bin/python3
# The real program as a screen reader meets it: read through AT-SPI with pyatspi (the library Orca
# uses) on a private session and accessibility bus, on the test's own X server. The program is
# run to its end through the tree alone, as a user who hears and does not see would: its texts,
# the start button's press action, the focus as Tab moves, the markers as they show, the two
# notices read out, and the tree gone when the program ends.
#
# Usage: access_check.py PROGRAM UNIT1_DFM   (DISPLAY and the session bus set by run-access)
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib, Gio  # noqa: E402
import pyatspi  # noqa: E402

SIT_STILL = ("NU KOMMER FOTOGRAFERINGEN ATT SKE!!!\nDet tar ett par sekunder att ta bilden och därför MÅSTE du "
             "sitta helt stilla.. Bilden blir bäst i mitten av skärmen, koncentrera dig därför på det korset som "
             "finns centrerat.")
COMPLETION = "FOTOGRAFERING SLUTFÖRD! Tryck på OK för att se resultatet."

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def memo_text(dfm_path):
    """The memo's lines as the stored description holds them, joined by line feeds."""
    text = open(dfm_path, encoding="latin-1").read()
    block = text[text.index("Lines.Strings = (") + len("Lines.Strings = ("):]
    block = block[:block.index(")\n")]
    lines = []
    for raw in block.splitlines():
        raw = raw.strip()
        if not raw:
            continue
        line = ""
        for quoted, code in re.findall(r"'((?:[^']|'')*)'|#(\d+)", raw):
            line += chr(int(code)) if code else quoted.replace("''", "'")
        lines.append(line)
    return "\n".join(lines)


def pump(seconds, until=lambda: False):
    """Runs the main loop (the events arrive through it) until `until` holds or time is up."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if until():
            return True
        context.iteration(False)
        time.sleep(0.01)
    return until()


def vindara():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Vindara":
            return app
    return None


def windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []


def find(node, role, name=None):
    """The first node below `node` (itself included) with that role name and name."""
    if node is None:
        return None
    if node.getRoleName() == role and (name is None or node.name == name):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), role, name)
        if found is not None:
            return found
    return None


def states(node):
    return set(node.getState().getStates())


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "press":
            return action.doAction(i)
    return False


def x_window(title):
    out = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[0] if ids else None


def main():
    program, dfm = sys.argv[1], sys.argv[2]
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    # The accessibility bus comes up, as a desktop session starts it; nothing is switched on yet.
    session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                      GLib.VariantType("(s)"), 0, 10000, None)

    events = []

    def heard(event):
        source = event.source
        try:
            role, name = source.getRoleName(), source.name
        except Exception:  # the source may be gone by now
            role, name = "", ""
        events.append((event.type, role, name, event.detail1, event.any_data))

    pyatspi.Registry.registerEventListener(heard, "object:state-changed", "window:activate", "window:create",
                                           "object:children-changed")

    proc = subprocess.Popen([program])
    try:
        check(pump(10, lambda: x_window("Vindara 1.0") is not None), "the intro window is on the screen")
        # With no assistive technology switched on, the program stays off the accessibility bus.
        pump(1.5)
        check(vindara() is None, "no accessibility tree while no assistive technology is on")

        session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                          GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                          None, 0, 10000, None)
        check(pump(10, lambda: vindara() is not None), "switched on, the application \"Vindara\" appears")
        app = vindara()
        if app is None:
            return
        check(app.getRoleName() == "application", "its root is an application")
        intro = find(app, "dialog", "Vindara 1.0")
        check(intro is not None, "the intro window is a dialog named \"Vindara 1.0\"")
        if intro is None:
            return
        check({pyatspi.STATE_ACTIVE, pyatspi.STATE_SHOWING} <= states(intro), "the intro dialog is active and showing")
        memo = find(intro, "text")
        check(memo is not None and memo.name == "Vindara 1.0", "the memo is a text named by its window")
        text = memo.queryText()
        expected = memo_text(dfm)
        check(text.getText(0, -1) == expected and text.characterCount == len(expected),
              "the memo's whole text through the text interface (%d characters, 17 lines)" % len(expected))
        check(len(expected.split("\n")) == 17, "the stored text has 17 lines")
        check({pyatspi.STATE_READ_ONLY, pyatspi.STATE_MULTI_LINE, pyatspi.STATE_FOCUSED} <= states(memo),
              "the memo is read-only, multi-line and focused")
        line = text.getTextAtOffset(60, pyatspi.TEXT_BOUNDARY_LINE_START)
        check(line[0] == expected.split("\n")[1] + "\n", "the second line read as a line")
        button = find(intro, "push button", "PÅBÖRJA FOTOGRAFERING!!!")
        check(button is not None, "the start button by its caption")
        check(pyatspi.STATE_IS_DEFAULT in states(button), "the start button is the default button")
        extents = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(extents.width == 337 and extents.height == 25, "the start button's extents on the screen")

        # Tab moves the focus: the button, then back to the memo.
        wid = x_window("Vindara 1.0")
        del events[:]
        subprocess.run(["xdotool", "key", "--window", wid, "Tab"], check=True)

        def focused(name):
            return any(e[0] == "object:state-changed:focused" and e[3] == 1 and e[2] == name for e in events)

        check(pump(5, lambda: focused("PÅBÖRJA FOTOGRAFERING!!!")), "Tab: the focus event names the start button")
        subprocess.run(["xdotool", "key", "--window", wid, "Tab"], check=True)
        check(pump(5, lambda: any(e[0] == "object:state-changed:focused" and e[3] == 1 and e[1] == "text"
                                  for e in events)), "Tab again: the focus event is the memo's")

        # The start button's press action starts the sequence.
        del events[:]
        started = time.monotonic()
        check(press(button), "the start button takes its press action")
        check(pump(5, lambda: any(e[0] == "window:activate" and e[1] == "window" for e in events)),
              "the progress window is activated")
        check(pump(5, lambda: [w.name for w in windows(app)] == ["Fotografering"]),
              "the intro window has left the tree, the progress window is in it, named by its purpose")
        progress = windows(app)[0]
        # Read by rows: each step with the place of its marker beside it.
        order = [(c.getRoleName(), c.name) for c in (progress.getChildAtIndex(i) for i in range(progress.childCount))]
        check(order[:8] == [("label", n) for n in ("Kontrollerar din hårdvara...", "OK!", "Kalibrerar kontrastfilter", "OK!",
                                                     "Scannar EMV-område", "OK!", "FOTOGRAFERAR!", "OK!")],
              "the steps and their markers in reading order: %s" % order[:8])
        quit_button = find(progress, "push button", "AVSLUTA / AVBRYT")
        check(quit_button is not None and focused("AVSLUTA / AVBRYT"), "the quit button has the focus")

        # The markers show up one by one, the sit-still notice after the third.
        def markers_shown():
            return [e for e in events if e[0] == "object:state-changed:showing" and e[2] == "OK!" and e[3] == 1]

        def notice(message):
            for w in windows(app):
                if w.getRoleName() == "dialog" and find(w, "label", message) is not None:
                    return w
            return None

        check(pump(15, lambda: notice(SIT_STILL) is not None), "the sit-still notice opens")
        elapsed = time.monotonic() - started
        check(len(markers_shown()) == 3, "three markers showed before it")
        check(7.5 < elapsed < 12, "after about 8 s (%.1f s)" % elapsed)
        box = notice(SIT_STILL)
        check(box.name == "Vindara" and pyatspi.STATE_MODAL in states(box), "a modal dialog named \"Vindara\"")
        check(box.description == "", "its message is not its description too (a reader would say it twice)")
        ok = find(box, "push button", "OK")
        check(pump(5, lambda: focused("OK")), "the focus went to its OK button")
        check(any(e[0] == "window:activate" and e[1] == "dialog" and e[2] == "Vindara" for e in events),
              "the notice was activated as a window")
        check(pyatspi.STATE_SENSITIVE not in states(quit_button), "behind it the quit button is disabled")

        del events[:]
        check(press(ok), "the notice's OK pressed")
        check(pump(5, lambda: any(e[0] == "object:state-changed:visible" and e[2] == "OK!" and e[3] == 1 for e in events))
              and not markers_shown(), "the fourth marker is made visible behind the capture window, not shown")
        check(pump(5, lambda: find(app, "window", "fotografering pågår!") is not None), "the capture window is up")
        # Covered by it, the progress window is not showing, nor anything in it: its quit button
        # cannot be pressed, and the picture is not read before it is revealed.
        check(pump(5, lambda: any(e[0] == "object:state-changed:showing" and e[2] == "Fotografering" and e[3] == 0
                                  for e in events)), "the covered progress window stops showing")
        check(pyatspi.STATE_SHOWING not in states(progress) and pyatspi.STATE_SHOWING not in states(quit_button)
              and pyatspi.STATE_SHOWING not in states(find(progress, "image")),
              "neither it, its quit button nor the picture is showing")
        check(not press(quit_button), "the covered quit button refuses its press action")
        check(pump(1, lambda: proc.poll() is not None) is False, "and the program goes on")
        check(pump(10, lambda: notice(COMPLETION) is not None), "the completion notice opens")
        box = notice(COMPLETION)
        check(press(find(box, "push button", "OK")), "its OK pressed")
        check(pump(5, lambda: [w.name for w in windows(app)] == ["Fotografering"]), "the progress window alone again")
        check(pyatspi.STATE_SHOWING in states(progress) and pyatspi.STATE_SENSITIVE in states(quit_button),
              "uncovered, it shows again as it was")
        image = find(progress, "image")
        check(image is not None and pyatspi.STATE_SHOWING in states(image) and image.name == "Fotografiet"
              and image.description.startswith("En ung orangutang"),
              "the picture shows, an image named \"Fotografiet\" with its description")
        check(find(progress, "panel", "Fotografiet") is not None, "its frame is named by the picture it shows")

        check(press(quit_button), "the quit button pressed")
        try:
            code = proc.wait(10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the program ended with exit code 0")
        check(pump(5, lambda: vindara() is None), "its tree is gone from the desktop")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


main()
if failures:
    print("%d checks failed" % len(failures))
    sys.exit(1)
