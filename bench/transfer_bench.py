#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Transfer benchmark: korvel-deviced against OpenSSH sftp, side by side, in one run.

Starts the development gateway (korvel-gateway) and the agent (korvel-deviced) as separate
processes in a throw-away home, then measures:
  - filesystem.file.read and filesystem.file.write of one file (default 1 GiB): wall time,
    agent CPU time (from /proc/<pid>/stat) and agent peak memory above its baseline (VmHWM,
    reset through /proc/<pid>/clear_refs); the gateway streams the answer through without
    holding it, so that the agent is what is measured; one more read after the measured ones
    checks the content against the file's SHA-256 and length (the gateway digests that answer
    as it streams: "checked read", timed apart);
  - filesystem.dir.read of a folder of 100,000 entries;
  - with --only mkfile: filesystem.dir.mkfile of a new file with that content (streamed to disk
    as it arrives, as file.write's is), its peak memory;
  - with --only oversized: calls past the agent's bound on messages, with that content (a
    file.write of a file that does not exist, whose content stays in the message, and a
    dir.read, which takes none), their answers and peak memory, each followed by one small
    call on the same connection;
and, when sshd and sftp are installed, the same file with `sftp get` / `sftp put` over
loopback (own sshd configuration, host and user keys, port on 127.0.0.1; server CPU time is
sshd's with its sftp-server) and the same folder with `find -maxdepth 1 -printf`. Prints the
ratios. Each measurement is repeated (--repeat) and reported as min..max.

Build first:  cmake --preset core && cmake --build --preset core -j2
For the OpenSSH side:  apt-get install openssh-server openssh-client, or, to change nothing
on the system, the server unpacked from its packages and run in a mount namespace of its own
(root needed; the client, openssh-client, is installed):
      mkdir /tmp/sshd && cd /tmp/sshd && apt-get download openssh-server openssh-sftp-server \
        libwrap0 && for p in *.deb; do dpkg -x "$p" root; done
      python3 bench/transfer_bench.py --sshd-root /tmp/sshd/root
Run:  python3 bench/transfer_bench.py [--size-mib 1024] [--entries 100000] [--repeat 3]
      [--only read|write|dir|mkfile|oversized]   (that call alone, without the OpenSSH side)
A 2 GiB dir.mkfile and a 2 GiB message past the bound, with the agent's peak memory:
      python3 bench/transfer_bench.py --size-mib 2048 --only mkfile --repeat 1
      python3 bench/transfer_bench.py --size-mib 2048 --only oversized --repeat 1
A 4 GiB file read end to end, with bounded agent memory and the right content:
      python3 bench/transfer_bench.py --size-mib 4096 --only read --repeat 1
(it needs 4 GiB free in the temporary folder, 8 GiB with the other calls; TMPDIR=DIR
puts the throw-away folder elsewhere).

The gateway listens on a free port of the loopback, which the agent is pointed at (--gateway).
"""

import argparse
import atexit
import hashlib
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOGIN, PASSWORD = "bench@example.com", "banc d'essai"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Measure:
    """Wall time, CPU time and peak memory above the baseline of one process over a block."""

    def __init__(self, pid, peer=None):
        self.pid = pid
        self.peer = peer  # the gateway, whose CPU time is told apart

    def __enter__(self):
        self.peer_cpu = cpu_seconds(self.peer) if self.peer else 0
        with open(f"/proc/{self.pid}/clear_refs", "w") as f:
            f.write("5")  # resets VmHWM to the current RSS
        self.rss = status_kib(self.pid, "VmRSS")
        self.cpu = cpu_seconds(self.pid)
        self.start = time.monotonic()
        return self

    def __exit__(self, *exc):
        self.wall = time.monotonic() - self.start
        self.cpu = cpu_seconds(self.pid) - self.cpu
        self.peak_mb = (status_kib(self.pid, "VmHWM") - self.rss) / 1024
        self.peer_cpu = cpu_seconds(self.peer) - self.peer_cpu if self.peer else 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Gateway:
    def __init__(self, binary, pki, accounts, env):
        self.port = free_port()
        self.proc = subprocess.Popen(
            [binary, "--port", str(self.port), "--cert", f"{pki}/server.pem", "--key",
             f"{pki}/server.key", "--accounts", accounts, "--brief"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            # The gateway's large buffers in huge pages: its page faults are not what is measured.
            env=dict(env, GLIBC_TUNABLES="glibc.malloc.hugetlb=1"))
        self.logins = 0
        self.cond = threading.Condition()
        threading.Thread(target=self._log, daemon=True).start()

    def _log(self):
        for line in self.proc.stderr:
            if "accepted" in line:
                with self.cond:
                    self.logins += 1
                    self.cond.notify_all()

    def wait_login(self, timeout=30):
        with self.cond:
            if not self.cond.wait_for(lambda: self.logins > 0, timeout):
                sys.exit("the agent did not log in to the gateway")

    def call(self, name, params, digest=False):
        """The answer as printed; with `digest`, also the line the gateway prints after it:
        "digest sha256=<hex> bytes=<n>" or "digest none"."""
        line = {"call": name, "params": params}
        if digest:
            line["digest"] = True
        self.proc.stdin.write(json.dumps(line) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if not digest:
            return answer
        return answer, self.proc.stdout.readline().strip()

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def answer_ok(answer):
    return '"success":true' in answer[:300] and answer.endswith('"success":true}')


def answer_bytes(answer):
    """The length of an answer that the gateway printed briefly ("...[N bytes in S s]...")."""
    marker = answer.find("...[")
    return int(answer[marker + 4:].split()[0]) if marker >= 0 else len(answer)


def make_file(path, size):
    """Writes `size` bytes (whole MiB); returns the gateway's digest line for that content."""
    chunk = os.urandom(1 << 20)
    sha256 = hashlib.sha256()
    with open(path, "wb") as f:
        for _ in range(size >> 20):
            f.write(chunk)
            sha256.update(chunk)
            chunk = chunk[1:] + chunk[:1]
    return f"digest sha256={sha256.hexdigest()} bytes={size}"


def span(values, unit="", fmt="{:.2f}"):
    lo, hi = min(values), max(values)
    return (fmt.format(lo) if lo == hi else f"{fmt.format(lo)}..{fmt.format(hi)}") + unit


class Sftp:
    """A throw-away sshd on 127.0.0.1 serving one connection per transfer (sshd -d): the
    system's, or one unpacked in `root`, run in a mount namespace of its own in which /run is a
    fresh tmpfs and /etc/passwd names its privilege separation user."""

    def __init__(self, work, root=None):
        self.dir = os.path.join(work, "ssh")
        os.makedirs(self.dir)
        self.port = free_port()
        self.root = os.path.abspath(root) if root else None
        for name in ("host", "user"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            f"{self.dir}/{name}"], check=True)
        shutil.copy(f"{self.dir}/user.pub", f"{self.dir}/authorized_keys")
        prefix = self.root or ""
        sftp_server = next((prefix + p for p in ("/usr/lib/openssh/sftp-server",
                                                 "/usr/libexec/openssh/sftp-server")
                            if os.path.exists(prefix + p)), "internal-sftp")
        with open(f"{self.dir}/sshd_config", "w") as f:
            f.write(f"Port {self.port}\nListenAddress 127.0.0.1\nHostKey {self.dir}/host\n"
                    f"AuthorizedKeysFile {self.dir}/authorized_keys\nStrictModes no\n"
                    f"PasswordAuthentication no\nUsePAM no\nPidFile {self.dir}/pid\n"
                    f"Subsystem sftp {sftp_server}\n")
        if self.root:
            with open("/etc/passwd") as system, open(f"{self.dir}/passwd", "w") as f:
                users = system.read()
                f.write(users if "\nsshd:" in "\n" + users else
                        users + "sshd:x:65534:65534::/run/sshd:/usr/sbin/nologin\n")
            self.sshd = f"{self.root}/usr/sbin/sshd"
        else:
            os.makedirs("/run/sshd", exist_ok=True)
            self.sshd = shutil.which("sshd") or "/usr/sbin/sshd"

    def command(self):
        sshd = [self.sshd, "-d", "-e", "-f", f"{self.dir}/sshd_config"]
        if not self.root:
            return sshd
        libraries = f"{self.root}/usr/lib/x86_64-linux-gnu:{self.root}/lib/x86_64-linux-gnu"
        setup = (f"mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && "
                 f"mount --bind {self.dir}/passwd /etc/passwd && "
                 f"exec env LD_LIBRARY_PATH={libraries} \"$@\"")
        # unshare and sh exec the server: its process is the one waited for.
        return ["unshare", "-m", "--propagation", "private", "sh", "-c", setup, "sshd"] + sshd

    def transfer(self, command):
        """Runs one sftp batch command; returns (wall seconds, server CPU seconds)."""
        server = subprocess.Popen(self.command(), stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        user = os.environ.get("USER") or "root"
        start = time.monotonic()
        subprocess.run(["sftp", "-q", "-b", "-", "-i", f"{self.dir}/user", "-P", str(self.port),
                        "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                        "-o", "BatchMode=yes", f"{user}@127.0.0.1"],
                       input=command + "\n", text=True, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wall = time.monotonic() - start
        _, _, usage = os.wait4(server.pid, 0)
        return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-core"))
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--entries", type=int, default=100000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", choices=("read", "write", "dir", "mkfile", "oversized"),
                        help="run that call alone, without the OpenSSH side")
    parser.add_argument("--keep", action="store_true", help="keep the throw-away folder")
    parser.add_argument("--no-sftp", action="store_true", help="skip the OpenSSH side")
    parser.add_argument("--sshd-root", help="OpenSSH's server unpacked from its packages in this "
                        "folder, run in a mount namespace of its own (see above)")
    args = parser.parse_args()

    deviced = os.path.join(args.build, "agent", "korvel-deviced")
    gateway_bin = os.path.join(args.build, "tools", "korvel-gateway")
    for b in (deviced, gateway_bin):
        if not os.access(b, os.X_OK):
            sys.exit(f"missing {b}: build the core preset first")

    work = tempfile.mkdtemp(prefix="korvel-bench-")
    # Removed however the run ends: the file may take gigabytes.
    atexit.register(lambda: print(f"kept {work}") if args.keep
                    else shutil.rmtree(work, ignore_errors=True))
    home = os.path.join(work, "home")
    docs = os.path.join(home, "Documents")
    os.makedirs(docs)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    pki = os.path.join(work, "pki")
    subprocess.run([gateway_bin, "make-certs", pki], check=True, stdout=subprocess.DEVNULL)
    env["SSL_CERT_FILE"] = os.path.join(pki, "ca.pem")
    accounts = os.path.join(work, "accounts.json")
    with open(accounts, "w") as f:
        json.dump({LOGIN: PASSWORD}, f)
    subprocess.run([deviced, "--configure"], input=f"{LOGIN}\n{PASSWORD}\nbanc\n", text=True,
                   env=env, check=True, stdout=subprocess.DEVNULL)

    parts = (args.only,) if args.only else ("read", "write", "dir")
    size = args.size_mib << 20
    big = os.path.join(docs, "big.bin")
    source = big if args.only == "read" else os.path.join(work, "source.bin")
    many = os.path.join(docs, "many")
    making = ([f"a {args.size_mib} MiB file"] if args.only != "dir" else []) + \
        ([f"a folder of {args.entries} entries"] if "dir" in parts else [])
    print(f"making {' and '.join(making)}...")
    if args.only != "dir":
        expected_digest = make_file(source, size)
    if "read" in parts and source != big:
        shutil.copy(source, big)
    if "dir" in parts:
        os.makedirs(many)
        for i in range(args.entries):
            with open(os.path.join(many, f"entry-{i:06d}.txt"), "w") as f:
                f.write("x" * (i % 100))

    gateway = Gateway(gateway_bin, pki, accounts, env)
    agent = subprocess.Popen([deviced, "--gateway", f"localhost:{gateway.port}"], env=env,
                             stderr=subprocess.DEVNULL)
    results = {}
    try:
        gateway.wait_login()
        base = status_kib(agent.pid, "VmRSS") / 1024
        print(f"agent baseline RSS {base:.1f} MB")

        def run(key, name, params, check):
            runs = []
            for _ in range(args.repeat):
                with Measure(agent.pid, gateway.proc.pid) as m:
                    answer = gateway.call(name, params)
                if not check(answer):
                    sys.exit(f"{name}: unexpected answer {answer[:300]}")
                runs.append(m)
            results[key] = runs

        if "read" in parts:
            def read_ok(answer):
                return answer_ok(answer) and answer_bytes(answer) >= size * 4 // 3

            read = ("filesystem.file.read", {"library": "documents", "file": "big.bin"})
            run("read", *read, read_ok)
            # The content, checked once and timed apart: the digest costs the gateway CPU
            # while the answer streams.
            with Measure(agent.pid, gateway.proc.pid) as checked:
                answer, digest = gateway.call(*read, digest=True)
            if digest != expected_digest:
                sys.exit(f"file.read: WRONG CONTENT: the answer holds {digest!r}, the file "
                         f"is {expected_digest!r}")
            if not read_ok(answer):
                sys.exit(f"file.read: unexpected answer {answer[:300]}")
            results["checked"] = [checked]
            print(f"  file.read content matches the file: {expected_digest}")
        if "write" in parts:
            target = os.path.join(docs, "written.bin")
            open(target, "wb").close()
            run("write", "filesystem.file.write",
                {"library": "documents", "file": "written.bin", "contentFromFile": source},
                answer_ok)
            if not subprocess.run(["cmp", "-s", source, target]).returncode == 0:
                sys.exit("file.write: the written file differs from the source")
        if "mkfile" in parts:
            results["mkfile"] = []
            for i in range(args.repeat):
                made = os.path.join(docs, f"made-{i}.bin")
                with Measure(agent.pid, gateway.proc.pid) as m:
                    answer = gateway.call("filesystem.dir.mkfile", {
                        "library": "documents", "file": "", "name": os.path.basename(made),
                        "contentFromFile": source})
                if not answer_ok(answer):
                    sys.exit(f"dir.mkfile: unexpected answer {answer[:300]}")
                if subprocess.run(["cmp", "-s", source, made]).returncode != 0:
                    sys.exit("dir.mkfile: the file made differs from the source")
                os.remove(made)
                results["mkfile"].append(m)
        if "oversized" in parts:
            # A call that will be refused, whose content therefore stays in the message, and a
            # call that takes no content.
            for key, name, params in (
                    ("oversized", "filesystem.file.write",
                     {"library": "documents", "file": "absent.bin", "contentFromFile": source}),
                    ("oversized2", "filesystem.dir.read",
                     {"library": "documents", "file": "", "contentFromFile": source})):
                results[key] = []
                for _ in range(args.repeat):
                    with Measure(agent.pid, gateway.proc.pid) as m:
                        answer = gateway.call(name, params)
                    results[key].append(m)
                    print(f"  {name} past the bound: {answer[:300]}")
                    after = gateway.call("filesystem.dir.file_exists",
                                         {"library": "documents", "file": "", "name": "absent.bin"})
                    if '"results":false' not in after:
                        sys.exit(f"the call after it: unexpected answer {after[:300]}")
        if "dir" in parts:
            run("dir", "filesystem.dir.read", {"library": "documents", "file": "many"},
                lambda a: f'"total":{args.entries}' in a[-200:] or answer_ok(a))
    finally:
        agent.send_signal(signal.SIGTERM)
        agent.wait()
        gateway.stop()

    ssh = None
    has_ssh = shutil.which("sftp") and (args.sshd_root or shutil.which("sshd") or
                                        os.path.exists("/usr/sbin/sshd"))
    if has_ssh and not args.only and not args.no_sftp:
        ssh = Sftp(work, args.sshd_root)
        got = os.path.join(work, "got.bin")
        results["get"] = [ssh.transfer(f"get {source} {got}") for _ in range(args.repeat)]
        results["put"] = [ssh.transfer(f"put {source} {work}/put.bin")
                          for _ in range(args.repeat)]
    finds = []
    for _ in range(0 if args.only else args.repeat):
        start = time.monotonic()
        subprocess.run(["find", many, "-maxdepth", "1", "-printf", "%f %T@ %s\\n"], check=True,
                       stdout=subprocess.DEVNULL)
        finds.append(time.monotonic() - start)

    mib = size / (1 << 20)
    entries = f", {args.entries} entries" if "dir" in parts else ""
    print(f"\n{args.size_mib} MiB file{entries}, {args.repeat} runs each (ranges min..max)")
    for key, label in (("read", "file.read"), ("checked", "checked read"),
                       ("write", "file.write"), ("mkfile", "dir.mkfile"),
                       ("oversized", "file.write past the bound"),
                       ("oversized2", "dir.read past the bound"), ("dir", "dir.read")):
        if key not in results:
            continue
        runs = results[key]
        line = (f"  korvel {label:12} wall {span([m.wall for m in runs], ' s')}, "
                f"agent CPU {span([m.cpu for m in runs], ' s')} "
                f"(gateway {span([m.peer_cpu for m in runs], ' s')}), "
                f"peak above baseline {span([m.peak_mb for m in runs], ' MB', '{:.0f}')}")
        if key not in ("dir", "oversized", "oversized2"):
            line += f", {span([mib / m.wall for m in runs], ' MiB/s', '{:.0f}')}"
        print(line)
    if ssh:
        for key, label in (("get", "sftp get"), ("put", "sftp put")):
            runs = results[key]
            print(f"  {label:17} wall {span([w for w, _ in runs], ' s')}, "
                  f"server CPU (sshd + sftp-server) {span([c for _, c in runs], ' s')}")
    if args.only:
        return
    print(f"  find -maxdepth 1    wall {span(finds, ' s', '{:.3f}')}")

    print("\nratios (median of the runs)")
    med = statistics.median
    if ssh:
        print(f"  file.read throughput / sftp get: "
              f"{med([w for w, _ in results['get']]) / med([m.wall for m in results['read']]):.2f}"
              "  (target >= 1.8)")
        print(f"  file.read agent CPU / sftp get server CPU: "
              f"{med([m.cpu for m in results['read']]) / med([c for _, c in results['get']]):.2f}"
              "  (target <= 0.40)")
        print(f"  file.write agent CPU / sftp put server CPU: "
              f"{med([m.cpu for m in results['write']]) / med([c for _, c in results['put']]):.2f}"
              "  (target <= 0.40)")
        print(f"  file.write wall / sftp put wall: "
              f"{med([m.wall for m in results['write']]) / med([w for w, _ in results['put']]):.2f}")
    else:
        print("  (no sshd/sftp: apt-get install openssh-server openssh-client)")
    print(f"  dir.read / find: {med([m.wall for m in results['dir']]) / med(finds):.2f}"
          "  (target <= 1.2)")


if __name__ == "__main__":
    main()
