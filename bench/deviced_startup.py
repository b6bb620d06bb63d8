#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""korvel-deviced start-up: time from start to its first connection attempt (median of N runs),
and its resident memory once connected and idle. Runs the development gateway and the agent in a
throw-away home. Usage: bench/deviced_startup.py BUILD_DIR [RUNS]"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build-core"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
deviced = os.path.join(build, "agent", "korvel-deviced")
gateway = os.path.join(build, "tools", "korvel-gateway")

with tempfile.TemporaryDirectory(prefix="korvel-bench-") as root:
    env = dict(os.environ, HOME=root + "/home", XDG_CONFIG_HOME=root + "/config",
               XDG_DATA_HOME=root + "/data", SSL_CERT_FILE=root + "/pki/ca.pem")
    subprocess.run([gateway, "make-certs", root + "/pki"], check=True, stdout=subprocess.DEVNULL)
    with open(root + "/accounts.json", "w") as f:
        f.write('{"ann@example.com": "mot de passe"}')
    subprocess.run([deviced, "--configure"], input=b"ann@example.com\nmot de passe\nbench\n",
                   env=env, check=True, stdout=subprocess.DEVNULL)
    gw = subprocess.Popen([gateway, "--cert", root + "/pki/server.pem", "--key",
                           root + "/pki/server.key", "--accounts", root + "/accounts.json"],
                          stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    starts, connected, rss = [], [], []
    for _ in range(runs):
        begin = time.monotonic()
        agent = subprocess.Popen([deviced], env=env, stderr=subprocess.PIPE)
        for line in agent.stderr:
            text = line.decode()
            if text.startswith("Connexion en cours"):
                starts.append(time.monotonic() - begin)
            if text.startswith("Connecté"):
                connected.append(time.monotonic() - begin)
                break
        time.sleep(1.0)
        with open(f"/proc/{agent.pid}/status") as status:
            for field in status:
                if field.startswith("VmRSS:"):
                    rss.append(int(field.split()[1]))
        agent.terminate()
        agent.wait()
    gw.terminate()
    gw.wait()

print(f"start to first connection attempt: median {statistics.median(starts) * 1000:.1f} ms "
      f"(min {min(starts) * 1000:.1f}, max {max(starts) * 1000:.1f}, {runs} runs)")
print(f"start to logged in: median {statistics.median(connected) * 1000:.1f} ms")
print(f"idle resident memory once connected: median {statistics.median(rss) / 1024:.1f} MiB")
