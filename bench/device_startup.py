#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""korvel-device (the window) start-up: time from process start to its window shown (xdotool
sees it), in the light and the dark colour scheme (a stand-in portal, scripts/appearance-portal.py,
says dark) and with a screen reader's accessibility bus on and off (at-spi2-core's launcher), and
to its first connection attempt (the gateway port sees the TCP connection; medians of N runs), and
its resident memory once connected and idle, against the development gateway:
without its embedded browser (the browser's runtime made unavailable) and with the account page
shown (the program plus its QtWebEngineProcess children), then, with a notification area on the
bus, hidden in it after the window was closed, the time from showing the window again to the
account page signed in, and started hidden (--hidden) as the session starts it.
Runs in a throw-away home, on a private Xvfb when there is no display. Needs /usr/bin/python3
with python3-gi for the notification area. Usage: bench/device_startup.py BUILD_DIR [RUNS]"""

import ctypes
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
device = os.path.join(build, "app", "korvel-device")
gateway = os.path.join(build, "tools", "korvel-gateway")


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                             "-screen", "0", "1280x1024x24"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        return xvfb, ":" + display.readline().strip()


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for field in status:
                if field.startswith("VmRSS:"):
                    return int(field.split()[1])
    except FileNotFoundError:
        pass
    return 0


def descendants(pid):
    children = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                children += [int(c) for c in f.read().split()]
        except FileNotFoundError:
            pass
    return children + [d for c in children for d in descendants(c)]


def close_window(display, title):
    """Asks the top-level window named `title` to close, as a window manager's close button
    does (WM_DELETE_WINDOW), since a bare Xvfb has no window manager."""
    window = int(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                env=dict(os.environ, DISPLAY=display), check=True,
                                capture_output=True, text=True).stdout.split()[0])

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    event = ClientMessage(type=33, window=window, format=32,
                          message_type=x11.XInternAtom(connection, b"WM_PROTOCOLS", 0))
    event.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def pss_kib(pid):
    # Proportional: the pages the browser's processes share are counted once in all.
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for field in rollup:
                if field.startswith("Pss:"):
                    return int(field.split()[1])
    except FileNotFoundError:
        pass
    return 0


with tempfile.TemporaryDirectory(prefix="korvel-bench-") as root:
    os.makedirs(root + "/config/Ostrana/Korvel_Device")
    os.makedirs(root + "/runtime", mode=0o700)
    with open(root + "/config/Ostrana/Korvel_Device/conf.ini", "w") as conf:
        conf.write("[parametres]\r\nlogin=ann@example.com\r\npassword=mot de passe\r\n"
                   "guid=0123456789ABCDEF0123456789ABCDEF\r\ndevicename=bench\r\n")
    env = dict(os.environ, HOME=root + "/home", XDG_CONFIG_HOME=root + "/config",
               XDG_DATA_HOME=root + "/data", XDG_RUNTIME_DIR=root + "/runtime",
               SSL_CERT_FILE=root + "/pki/ca.pem")
    # The embedded browser's runtime under a benchmark: Chromium refuses root inside its sandbox,
    # and Xvfb has no GPU.
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu")
    xvfb = bus = None
    if not env.get("DISPLAY"):
        xvfb, env["DISPLAY"] = start_xvfb()
        env["QT_QPA_PLATFORM"] = "xcb"
    if not env.get("DBUS_SESSION_BUS_ADDRESS"):
        # A desktop has its session bus; without one the D-Bus library would start a bus of its
        # own at every start of the program, which is not what users meet.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

    # Start-up: a listening socket stands for the gateway; the attempt starts when it connects.
    listener = socket.create_server(("127.0.0.1", 0))
    env["KORVEL_GATEWAY"] = f"127.0.0.1:{listener.getsockname()[1]}"

    def start_times():
        """Start to window shown and to first connection attempt, `runs` times."""
        shown, starts = [], []
        for _ in range(runs):
            begin = time.monotonic()
            program = subprocess.Popen([device], env=env, stderr=subprocess.DEVNULL)
            # The window shows before the first attempt starts; the attempt waits in the backlog.
            while subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                  "^Korvel Device$"], env=env,
                                 stdout=subprocess.DEVNULL).returncode != 0:
                pass
            shown.append(time.monotonic() - begin)
            connection, _ = listener.accept()
            starts.append(time.monotonic() - begin)
            connection.close()
            program.terminate()
            program.wait()
        return shown, starts

    def set_accessibility(on):
        for prop in ("IsEnabled", "ScreenReaderEnabled"):
            subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                            "--object-path", "/org/a11y/bus", "--method",
                            "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", prop,
                            f"<{'true' if on else 'false'}>"], env=env, check=True,
                           stdout=subprocess.DEVNULL)

    # In both colour schemes (a stand-in portal says dark), with and without a screen reader's
    # accessibility bus (at-spi2-core's launcher, accessibility switched on).
    scheme_times = {}
    launcher = None
    for accessibility in (False, True):
        if accessibility:
            launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher",
                                         "--launch-immediately"],
                                        env=dict(env, GSETTINGS_BACKEND="memory"),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                                  "--object-path", "/org/a11y/bus", "--method",
                                  "org.a11y.Bus.GetAddress"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode != 0:
                time.sleep(0.1)
            set_accessibility(True)
        for scheme in ("light", "dark"):
            portal = None
            if scheme == "dark":
                portal = subprocess.Popen(["/usr/bin/python3", os.path.join(
                    os.path.dirname(__file__), "..", "scripts", "appearance-portal.py"), "dark"],
                                          env=env, stdout=subprocess.PIPE, text=True)
                portal.stdout.readline()
            scheme_times[(scheme, accessibility)] = start_times()
            if portal:
                portal.terminate()
                portal.wait()
        if accessibility:
            set_accessibility(False)
            launcher.terminate()
            launcher.wait()
    listener.close()
    shown, starts = scheme_times[("light", False)]

    # Idle memory: connected to the development gateway.
    subprocess.run([gateway, "make-certs", root + "/pki"], check=True, stdout=subprocess.DEVNULL)
    with open(root + "/accounts.json", "w") as f:
        f.write('{"ann@example.com": "mot de passe"}')
    gw = subprocess.Popen([gateway, "--port", "0", "--cert", root + "/pki/server.pem", "--key",
                           root + "/pki/server.key", "--accounts", root + "/accounts.json"],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    for line in gw.stderr:
        if "listening on" in line:
            port = line.rsplit(":", 1)[1].strip()
            env["KORVEL_GATEWAY"] = "localhost:" + port
            break
    env["KORVEL_SERVICE_DOMAIN"] = "korvel.localhost:" + port
    env["KORVEL_DEV_CERT_PIN"] = subprocess.run([gateway, "pin", root + "/pki/server.pem"],
                                                check=True, capture_output=True,
                                                text=True).stdout.strip()

    def connected_memory(extra_env, with_page):
        program = subprocess.Popen([device], env=dict(env, **extra_env),
                                   stderr=subprocess.DEVNULL)
        for line in gw.stderr:
            if "device.login" in line and "accepted" in line:
                break
        logged_in = time.monotonic()
        if with_page:
            for line in gw.stderr:
                if "signed in" in line:
                    break
        page_after = time.monotonic() - logged_in
        time.sleep(3.0)
        processes = [program.pid] + descendants(program.pid)
        figures = (rss_kib(program.pid), sum(rss_kib(p) for p in processes[1:]),
                   sum(pss_kib(p) for p in processes), page_after)
        program.terminate()
        program.wait()
        return figures

    # The runtime's helper missing: the window goes on without its browser.
    without_own, _, without_pss, _ = connected_memory(
        {"QTWEBENGINEPROCESS_PATH": "/nonexistent"}, False)
    with_own, with_helpers, with_pss, page_after = connected_memory({}, True)

    # In the notification area: the window closed with the account page shown, then opened
    # again by a second start, as the user's launcher does.
    tray_host = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__),
                                                                   "tray_host.py")],
                                 env=env, stdout=subprocess.PIPE, text=True)
    tray_host.stdout.readline()
    with open(root + "/config/Ostrana/Korvel_Device/conf.ini", "a") as conf:
        conf.write("[bureau]\r\nKeepInTray=1\r\n")
    program = subprocess.Popen([device], env=env, stderr=subprocess.DEVNULL)
    for line in gw.stderr:
        if "signed in" in line:
            break
    time.sleep(3.0)
    close_window(env["DISPLAY"], "Korvel Device")
    # The program gives its idle memory back 10 s after hiding.
    time.sleep(15.0)
    processes = [program.pid] + descendants(program.pid)
    tray_own = rss_kib(program.pid)
    tray_all = sum(rss_kib(p) for p in processes)
    tray_pss = sum(pss_kib(p) for p in processes)
    tray_processes = len(processes)
    shown_at = time.monotonic()
    subprocess.run([device], env=env, stderr=subprocess.DEVNULL, check=True)
    for line in gw.stderr:
        if "signed in" in line:
            break
    page_again = time.monotonic() - shown_at
    program.terminate()
    program.wait()

    # Started by the session (--hidden): connected, the window never shown, 10 s settled.
    program = subprocess.Popen([device, "--hidden"], env=env, stderr=subprocess.DEVNULL)
    for line in gw.stderr:
        if "device.login" in line and "accepted" in line:
            break
    time.sleep(12.0)
    processes = [program.pid] + descendants(program.pid)
    hidden_own = rss_kib(program.pid)
    hidden_pss = sum(pss_kib(p) for p in processes)
    program.terminate()
    program.wait()
    tray_host.terminate()
    tray_host.wait()
    gw.terminate()
    gw.wait()
    for helper in (bus, xvfb):
        if helper:
            helper.terminate()
            helper.wait()

for (scheme, accessibility), (times, _) in scheme_times.items():
    print(f"start to window shown, {scheme} scheme, accessibility {'on' if accessibility else 'off'}: "
          f"median {statistics.median(times) * 1000:.1f} ms "
          f"(min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f}, {runs} runs)")
print(f"start to first connection attempt: median {statistics.median(starts) * 1000:.1f} ms "
      f"(min {min(starts) * 1000:.1f}, max {max(starts) * 1000:.1f}, {runs} runs)")
print(f"idle resident memory once connected, without the embedded browser: "
      f"{without_own / 1024:.1f} MiB (PSS {without_pss / 1024:.1f} MiB)")
print(f"idle resident memory with the account page shown: {with_own / 1024:.1f} MiB "
      f"+ {with_helpers / 1024:.1f} MiB in QtWebEngineProcess = "
      f"{(with_own + with_helpers) / 1024:.1f} MiB (PSS of all {with_pss / 1024:.1f} MiB)")
print(f"login accepted to account page signed in: {page_after * 1000:.0f} ms")
print(f"idle in the notification area after closing the window: {tray_own / 1024:.1f} MiB own, "
      f"{tray_all / 1024:.1f} MiB RSS in {tray_processes} process(es) "
      f"(PSS of all {tray_pss / 1024:.1f} MiB)")
print(f"window shown again to account page signed in: {page_again * 1000:.0f} ms")
print(f"started with --hidden, connected: {hidden_own / 1024:.1f} MiB RSS "
      f"(PSS {hidden_pss / 1024:.1f} MiB)")
