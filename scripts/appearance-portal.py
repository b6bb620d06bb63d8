#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""A desktop's appearance setting on a bare session bus, for the screenshots, the demo and the
benchmarks: owns the name of the freedesktop portal and answers its Settings interface with the
colour scheme given ("dark" or "light"), until it is terminated. SIGUSR1 switches to the other
scheme and announces it with SettingChanged, as a desktop does when its user switches. Prints
"ready" once it owns the name. Needs python3-gi. Usage: appearance-portal.py dark|light"""

import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read">
    <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="ReadOne">
    <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <signal name="SettingChanged">
    <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
  </signal>
  <property name="version" type="u" access="read"/>
</interface></node>"""
PATH = "/org/freedesktop/portal/desktop"
SCHEMES = {"dark": 1, "light": 2}

scheme = sys.argv[1] if len(sys.argv) > 1 else "dark"
if scheme not in SCHEMES:
    sys.exit(__doc__)


def value():
    return GLib.Variant("u", SCHEMES[scheme])


def call(connection, sender, path, interface, method, parameters, invocation):
    name_space, key = parameters.unpack()
    if (name_space, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                     "Requested setting not found")
    elif method == "ReadOne":
        invocation.return_value(GLib.Variant("(v)", (value(),)))
    else:  # Read wraps the value once more, as portals before version 2 do.
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value()),)))


def get(connection, sender, path, interface, name):
    return GLib.Variant("u", 2)


def switch():
    global scheme
    scheme = "light" if scheme == "dark" else "dark"
    bus.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                    GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                           value())))
    return True


def acquired(connection, name):
    print("ready", flush=True)


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], call, get, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                               Gio.BusNameOwnerFlags.NONE, acquired, None)
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, switch)
loop.run()
