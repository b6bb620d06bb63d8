#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""What a screen reader meets in korvel-device, through AT-SPI as Orca reads it (python3-pyatspi
on the session bus of the caller, whose accessibility bus must run).

  atspi_walk.py check LOGIN   waits for the account page signed in as LOGIN, then walks the
                              whole tree and drives the overflow menu through its actions
  atspi_walk.py listen [SECONDS]  says LISTENING once the applications send their events, then
                              reports the notifications that show until SECONDS (12) passed

Prints one line per finding: "PROBLEM ..." for what a screen reader should not meet, "NOTICE
<text>" for a notification read out, then "DONE"; exits with 1 when there was a problem."""

import sys
import time

import pyatspi
from gi.repository import GLib

APP = "Korvel Device"
# Roles a user acts on: each needs a name.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LINK, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_LIST, pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU,
}
problems = []


def problem(text):
    problems.append(text)
    print("PROBLEM", text, flush=True)


def has(obj, state):
    return obj.getState().contains(state)


def nodes(obj, depth=0):
    """Every object under `obj`, depth first; a dead or broken one is left out."""
    try:
        yield obj
        for index in range(obj.childCount):
            child = obj.getChildAtIndex(index)
            if child is not None and depth < 60:
                yield from nodes(child, depth + 1)
    except GLib.Error:
        return


def describe(obj):
    return f"{obj.getRoleName()} {obj.name!r}"


def application(seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP:
                return app
        time.sleep(0.2)
    return None


def text_of(obj):
    found = []
    for node in nodes(obj):
        if node.name:
            found.append(node.name)
        try:
            text = node.queryText()
            found.append(text.getText(0, text.characterCount))
        except NotImplementedError:
            pass
    return " ".join(found)


def find(app, role, name=None):
    return [n for n in nodes(app) if n.getRole() == role and (name is None or n.name == name)]


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.3)
    return None


def press(obj, action_name):
    action = obj.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == action_name:
            action.doAction(index)
            return True
    problem(f"{describe(obj)} has no action {action_name!r}")
    return False


def check(login):
    app = application()
    if app is None:
        problem(f"no application named {APP!r} on the accessibility bus")
        return
    # The account page, read out: the web view named, its document with the page's text.
    signed_in = f"Connecté en tant que {login}"

    def page():
        for view in find(app, pyatspi.ROLE_FILLER, "Page du compte"):
            for document in find(view, pyatspi.ROLE_DOCUMENT_WEB):
                if signed_in in text_of(document):
                    return document
        return None

    if wait_for(page, 90) is None:
        problem(f"no web view 'Page du compte' reads {signed_in!r}")

    frames = [child for child in app if child is not None and child.getRole() == pyatspi.ROLE_FRAME]
    if not any(frame.name == APP for frame in frames):
        problem(f"the main window is no frame named {APP!r}: "
                f"{[describe(child) for child in app if child is not None]}")

    for node in nodes(app):
        role = node.getRole()
        showing = has(node, pyatspi.STATE_SHOWING)
        if node.name in ("DEBUG", "DEBUG2"):
            problem(f"a hidden tab is reachable: {describe(node)}")
        # A list of a page is its structure: only a list one moves in is a control.
        acts = role not in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM) or \
            has(node, pyatspi.STATE_FOCUSABLE)
        if showing and acts and role in INTERACTIVE and not node.name.strip():
            problem(f"an unnamed control: {node.getRoleName()} in {describe(node.parent)}")
        if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY) \
                and "<" in node.description:
            problem(f"a prompt read as a description: {describe(node)} {node.description!r}")

    for heading in ("Dernières actions", "Informations de connexion", "Notifications"):
        if not find(app, pyatspi.ROLE_HEADING, heading):
            problem(f"no heading {heading!r}")

    # The overflow menu: a menu of menu items, its button expandable and saying when it is
    # expanded; choosing an entry through its action closes it.
    buttons = find(app, pyatspi.ROLE_PUSH_BUTTON, "Menu")
    if len(buttons) != 1:
        problem(f"{len(buttons)} buttons named 'Menu'")
        return
    button = buttons[0]
    if not has(button, pyatspi.STATE_EXPANDABLE) or has(button, pyatspi.STATE_EXPANDED):
        problem(f"the menu button is not collapsed: {button.getState().getStates()}")
    press(button, "Press")
    menu = wait_for(lambda: [m for m in find(app, pyatspi.ROLE_POPUP_MENU, "Menu")
                             if has(m, pyatspi.STATE_SHOWING)], 5)
    if not menu:
        problem("pressing 'Menu' shows no menu")
        return
    if not wait_for(lambda: has(button, pyatspi.STATE_EXPANDED), 5):
        problem("the menu button does not say that it is expanded")
    entries = [child for child in menu[0] if child is not None]
    names = [entry.name for entry in entries]
    if names != ["Mon compte", "Configuration", "Activité", "Se déconnecter"]:
        problem(f"the menu's entries: {names}")
    if any(entry.getRole() != pyatspi.ROLE_MENU_ITEM for entry in entries):
        problem(f"the menu's entries are not menu items: {[describe(e) for e in entries]}")
    configuration = [entry for entry in entries if entry.name == "Configuration"]
    if configuration and press(configuration[0], "Press"):
        if not wait_for(lambda: not has(menu[0], pyatspi.STATE_SHOWING), 5):
            problem("choosing an entry leaves the menu shown")
        if not wait_for(lambda: has(button, pyatspi.STATE_COLLAPSED)
                        and not has(button, pyatspi.STATE_EXPANDED), 5):
            problem("the menu button still says that it is expanded")
        # Qt names the tab list after its current tab; the focus goes to that tab.
        tabs = find(app, pyatspi.ROLE_PAGE_TAB, "Configuration")
        shown = wait_for(lambda: [t for t in find(app, pyatspi.ROLE_PAGE_TAB_LIST)
                                  if t.name == "Configuration"], 5)
        if not shown or not tabs or not has(tabs[0], pyatspi.STATE_FOCUSED):
            problem("choosing 'Configuration' does not show its tab with the focus on it")


def listen(seconds):
    def shown(event):
        if not event.detail1 or event.source.getRole() != pyatspi.ROLE_NOTIFICATION:
            return
        # What Orca speaks: the notification and the labels inside it.
        print("NOTICE", text_of(event.source).strip(), flush=True)

    def stop():
        pyatspi.Registry.stop()
        return False

    def listening():
        print("LISTENING", flush=True)
        return False

    pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
    # The applications learn from the registry that someone listens, and send their events
    # from then on: a moment later.
    GLib.timeout_add(1500, listening)
    GLib.timeout_add(int(seconds * 1000), stop)
    # Runs the event loop until stop().
    pyatspi.Registry.start()

if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        check(sys.argv[2])
    elif len(sys.argv) >= 2 and sys.argv[1] == "listen":
        listen(float(sys.argv[2]) if len(sys.argv) > 2 else 12)
    else:
        sys.exit(__doc__)
    print("DONE", flush=True)
    sys.exit(1 if problems else 0)
