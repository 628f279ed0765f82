#!/usr/bin/env python3
"""End-to-end measurements of pylon, xterm and urxvt on a running X server ($DISPLAY).

Normally started by run.sh, which brings up a private Xvfb, sets SHELL=/bin/sh and generates
the inputs. See README.md for what each figure means.
"""

import argparse
import atexit
import ctypes
import datetime
import glob
import json
import os
import pty
import platform
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1_000_000
COLS, ROWS, SCROLLBACK = 120, 40, 10000
CLK_TCK = os.sysconf("SC_CLK_TCK")
XVFB_PID = 0  # the X server's CPU is read around each run when known

# ---------------------------------------------------------------------------------------------
# Small helpers


def log(msg):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), msg), file=sys.stderr, flush=True)


def median(xs):
    return statistics.median(xs) if xs else None


def kill_group(proc, grace=3.0):
    """Ends a program started in its own session, and everything it started."""
    if proc.poll() is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            pass


def bytes_read_of(path):
    """How far any process has read `path` (from /proc/PID/fdinfo), or None."""
    real = os.path.realpath(path)
    best = None
    for fd_link in glob.glob("/proc/[0-9]*/fd/*"):
        try:
            if os.readlink(fd_link) != real:
                continue
            pid, fd = fd_link.split("/")[2], fd_link.split("/")[4]
            with open("/proc/%s/fdinfo/%s" % (pid, fd)) as f:
                for line in f:
                    if line.startswith("pos:"):
                        pos = int(line.split()[1])
                        best = pos if best is None else max(best, pos)
        except OSError:
            continue
    return best


def cpu_ticks(pid):
    """utime + stime of one process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return int(fields[11]) + int(fields[12])


def resident_mib(pid):
    """VmRSS of one process, in MiB (None when it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def children_of(pid):
    out = []
    for path in glob.glob("/proc/%d/task/*/children" % pid):
        try:
            with open(path) as f:
                out += [int(x) for x in f.read().split()]
        except OSError:
            pass
    return out


# ---------------------------------------------------------------------------------------------
# Watching the X server for a program's window being mapped (no window manager on the Xvfb, so
# top-level windows are children of the root window and their MapNotify reaches a client that
# selected SubstructureNotify on the root).


class MapWatcher:
    CREATE_NOTIFY = 16
    MAP_NOTIFY = 19
    CONFIGURE_NOTIFY = 22
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = None
        for _ in range(20):  # an X server resetting refuses connections for a moment
            self.dpy = x.XOpenDisplay(None)
            if self.dpy:
                break
            time.sleep(0.05)
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % os.environ.get("DISPLAY"))
        self.root = x.XDefaultRootWindow(self.dpy)
        x.XSelectInput(self.dpy, self.root, self.SUBSTRUCTURE_NOTIFY_MASK)
        x.XSync(self.dpy, 1)  # drop anything queued before now
        self.fd = x.XConnectionNumber(self.dpy)
        self.sizes = {}  # window -> (width, height, override_redirect)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def poll(self, timeout):
        """Waits up to `timeout` s; returns the time a large top-level window was mapped, or None.

        Sizes come from the CreateNotify and ConfigureNotify events rather than from asking the
        server: a program that exits at once may have destroyed its window before an answer.
        """
        if not self.x.XPending(self.dpy):
            r, _, _ = select.select([self.fd], [], [], timeout)
            if not r:
                return None
        now = time.monotonic()
        found = None
        ev = (ctypes.c_long * 24)()
        ints = ctypes.cast(ev, ctypes.POINTER(ctypes.c_int))
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(ev))
            kind, win = ints[0], ev[5]
            if kind == self.CREATE_NOTIFY:
                # XCreateWindowEvent: x, y, width, height, border_width, override_redirect as ints
                # from byte 48.
                self.sizes[win] = (ints[14], ints[15], ints[17])
            elif kind == self.CONFIGURE_NOTIFY and win in self.sizes:
                # XConfigureEvent: x, y, width, height as ints from byte 48.
                self.sizes[win] = (ints[14], ints[15], self.sizes[win][2])
            elif kind == self.MAP_NOTIFY and found is None:
                w, h, override_redirect = self.sizes.get(win, (0, 0, 1))
                if not override_redirect and w >= 200 and h >= 150:
                    found = now
        return found


# ---------------------------------------------------------------------------------------------
# The programs


class Program:
    name = "?"

    def __init__(self, exe, workdir):
        self.exe = exe
        self.workdir = workdir
        self.stderr_lines = {}

    def fresh_home(self):
        home = tempfile.mkdtemp(prefix="home-%s-" % self.name, dir=self.workdir)
        return home

    def run_argv(self, home, shell_cmd):
        """argv that runs `shell_cmd` in a shell inside the terminal, the program exiting after."""
        raise NotImplementedError

    def interactive_argv(self, home):
        raise NotImplementedError

    def env(self, home):
        e = dict(os.environ)
        e["HOME"] = home
        return e

    def note_stderr(self, path):
        try:
            with open(path, errors="replace") as f:
                for line in f:
                    line = line.rstrip()
                    if line:
                        self.stderr_lines[line] = self.stderr_lines.get(line, 0) + 1
        except OSError:
            pass


class Peer(Program):
    def __init__(self, name, exe, workdir):
        super().__init__(exe, workdir)
        self.name = name

    def base(self):
        if self.name == "qt-floor":  # a bare Qt window: its size is its own
            return [self.exe]
        if self.name == "st":  # st keeps no scrollback and names its geometry option -g
            return [self.exe, "-g", "%dx%d" % (COLS, ROWS)]
        return [self.exe, "-geometry", "%dx%d" % (COLS, ROWS), "-sl", str(SCROLLBACK)]

    def run_argv(self, home, shell_cmd):
        return self.base() + ["-e", "sh", "-c", shell_cmd]

    def interactive_argv(self, home):
        return self.base()


class Pylon(Program):
    name = "pylon"

    def __init__(self, exe, workdir, name="pylon"):
        super().__init__(exe, workdir)
        self.name = name
        self.config_rel = None  # where pylon keeps its configuration, relative to HOME
        self.config = None  # the configuration written into each fresh HOME
        self.window = None

    def run_argv(self, home, shell_cmd):
        return [self.exe, "--init-cmd", shell_cmd]

    def interactive_argv(self, home):
        return [self.exe]

    def fresh_home(self):
        home = super().fresh_home()
        if self.config is not None:
            path = os.path.join(home, self.config_rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                json.dump(self.config, f, indent=2)
        return home

    def _stty_size(self, width=None, height=None):
        """Starts pylon once (window of the given size, if any); returns (rows, cols), home."""
        if width is not None:
            self.config["data"]["window"].update(width=float(width), height=float(height))
        home = self.fresh_home()
        out = os.path.join(home, "size")
        err = os.path.join(home, "stderr")
        with open(err, "w") as ef:
            subprocess.run(self.run_argv(home, "stty size > %s; exit" % out), env=self.env(home),
                           stderr=ef, stdout=subprocess.DEVNULL, timeout=30, cwd=home)
        self.note_stderr(err)
        with open(out) as f:
            rows, cols = (int(v) for v in f.read().split())
        return rows, cols, home

    def calibrate(self):
        """Finds the configuration file and a window size giving a COLS x ROWS pane."""
        rows0, cols0, home = self._stty_size()
        found = []
        paths = [os.path.join(d, f) for d, _, files in os.walk(home) for f in files if f.endswith(".json")]
        for path in sorted(paths):
            try:
                with open(path) as f:
                    data = json.load(f)
                if "window" in data.get("data", {}):
                    found.append((path, data))
            except (OSError, ValueError, AttributeError):
                continue
        if not found:
            raise RuntimeError("pylon wrote no configuration with a window section under %s" % home)
        path, data = found[0]
        self.config_rel = os.path.relpath(path, home)
        self.config = data
        win = data["data"]["window"]
        win.update(x=0.0, y=0.0, is_maximized=False, is_full_screen=False, restore_session=False)
        # The first run saved its workspace; restoring it would add a tab that outlives the
        # command's own, and the program would never exit.
        data["data"].pop("workspace", None)
        data["data"].setdefault("terminal", {})["scrollback_lines"] = SCROLLBACK
        w0, h0 = win["width"], win["height"]
        log("pylon config at $HOME/%s, default window %gx%g -> %d cols x %d rows"
            % (self.config_rel, w0, h0, cols0, rows0))
        # A second size gives the cell size; then step to the target and check.
        rows1, cols1, _ = self._stty_size(w0 + 200, h0 + 160)
        cw = 200.0 / max(1, cols1 - cols0)
        ch = 160.0 / max(1, rows1 - rows0)
        w = round(w0 + (COLS - cols0) * cw + cw / 2)
        h = round(h0 + (ROWS - rows0) * ch + ch / 2)
        for _ in range(6):
            rows, cols, _ = self._stty_size(w, h)
            if (rows, cols) == (ROWS, COLS):
                break
            w += round((COLS - cols) * cw) or (1 if cols < COLS else -1)
            h += round((ROWS - rows) * ch) or (1 if rows < ROWS else -1)
        else:
            raise RuntimeError("no window size gives %dx%d (last %dx%d at %dx%d)" % (COLS, ROWS, cols, rows, w, h))
        self.window = (w, h)
        self.cell = (cw, ch)
        log("pylon window %dx%d px gives %dx%d cells (cell ~%.1fx%.1f px)" % (w, h, COLS, ROWS, cw, ch))


# ---------------------------------------------------------------------------------------------
# Measurements


def run_once(prog, argv_for_home, timeout, watch_map=False, watch_file=None):
    """Runs the program once in a fresh HOME. Returns a dict with wall time and what was seen."""
    home = prog.fresh_home()
    argv = argv_for_home(home)
    err = os.path.join(home, "stderr")
    watcher = MapWatcher() if watch_map else None
    res = {"timed_out": False, "home": home}
    try:
        with open(err, "w") as ef:
            x0 = cpu_ticks(XVFB_PID) if XVFB_PID else None
            t0 = time.monotonic()
            res["t0_wall"] = time.time()
            proc = subprocess.Popen(argv, env=prog.env(home), cwd=home, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=ef, start_new_session=True)
            deadline = t0 + timeout
            # The exit is seen through a pidfd, so the wall time is not rounded to a poll interval.
            pidfd = os.pidfd_open(proc.pid)
            try:
                while True:
                    left = deadline - time.monotonic()
                    if left <= 0:
                        res["timed_out"] = True
                        if watch_file:
                            res["bytes_read"] = bytes_read_of(watch_file)
                        kill_group(proc)
                        break
                    fds = [pidfd]
                    if watcher is not None and "mapped" not in res:
                        fds.append(watcher.fd)
                        if watcher.x.XPending(watcher.dpy):
                            left = 0
                    ready, _, _ = select.select(fds, [], [], left)
                    now = time.monotonic()
                    if pidfd in ready:
                        res["wall"] = now - t0
                        # wait4's usage covers the program and the children it waited for
                        # (the shell, cat).
                        _, status, usage = os.wait4(proc.pid, 0)
                        proc.returncode = os.waitstatus_to_exitcode(status)
                        res["cpu"] = usage.ru_utime + usage.ru_stime
                        break
                    if watcher is not None and "mapped" not in res:
                        t = watcher.poll(0)
                        if t is not None:
                            res["mapped"] = t - t0
            finally:
                os.close(pidfd)
            res.setdefault("wall", time.monotonic() - t0)
            res["rc"] = proc.returncode
            if x0 is not None:
                res["xserver_cpu"] = (cpu_ticks(XVFB_PID) - x0) / CLK_TCK
    finally:
        if watcher is not None:
            watcher.close()
    prog.note_stderr(err)
    return res


def cleanup(res):
    shutil.rmtree(res["home"], ignore_errors=True)


def measure_startup(progs, reps):
    """Exec -> window mapped, -> first shell command run, -> program exited (shell exits at once)."""
    out = {p.name: {"mapped": [], "shell": [], "prompt": [], "exit": [], "rc": []} for p in progs}
    for rep in range(reps):
        for p in progs:
            def argv(home, p=p):
                stamp = os.path.join(home, "shell-ready")
                if isinstance(p, Pylon):
                    return p.run_argv(home, "date +%%s%%N > %s; exit" % stamp)
                return p.run_argv(home, "date +%%s%%N > %s" % stamp)
            r = run_once(p, argv, timeout=30, watch_map=True)
            o = out[p.name]
            o["exit"].append(r["wall"])
            o["rc"].append(r["rc"])
            if "mapped" in r:
                o["mapped"].append(r["mapped"])
            try:
                with open(os.path.join(r["home"], "shell-ready")) as f:
                    o["shell"].append(int(f.read().strip()) / 1e9 - r["t0_wall"])
            except (OSError, ValueError):
                pass
            else:
                # The prompt can be seen once the shell reads input and the window is up.
                if "mapped" in r:
                    o["prompt"].append(max(r["mapped"], o["shell"][-1]))
            cleanup(r)
        log("startup rep %d/%d done" % (rep + 1, reps))
    summary = {}
    for name, o in out.items():
        summary[name] = {k: median(v) for k, v in o.items() if k != "rc"}
        summary[name]["runs"] = o
        log("startup %-6s mapped %s  shell-ready %s  prompt %s  exit %s" % (
            name, fmt_ms(summary[name]["mapped"]), fmt_ms(summary[name]["shell"]),
            fmt_ms(summary[name]["prompt"]), fmt_ms(summary[name]["exit"])))
    return summary


def measure_throughput(progs, inputs, reps, timeout):
    out = {}
    for label, path in inputs:
        size = os.path.getsize(path)
        dnf = set()
        runs = {p.name: [] for p in progs}
        for rep in range(reps):
            for p in progs:
                if p.name in dnf:
                    continue
                def argv(home, p=p):
                    if isinstance(p, Pylon):
                        return p.run_argv(home, "stty size > %s/size; cat %s; exit" % (home, path))
                    return p.run_argv(home, "stty size > %s/size; cat %s" % (home, path))
                r = run_once(p, argv, timeout=timeout, watch_file=path)
                try:
                    with open(os.path.join(r["home"], "size")) as f:
                        r["stty"] = f.read().strip()
                except OSError:
                    r["stty"] = None
                cleanup(r)
                r.pop("home", None)
                runs[p.name].append(r)
                if r["timed_out"]:
                    dnf.add(p.name)
                    got = r.get("bytes_read")
                    log("%s %s: did not finish in %d s (%s read)" % (
                        p.name, label, timeout, "%.1f MB" % (got / MB) if got else "?"))
                else:
                    log("%s %s rep %d: %.2f s (%.1f MB/s), CPU %.2f s + X server %s s, pane %s, rc %s" % (
                        p.name, label, rep + 1, r["wall"], size / MB / r["wall"], r["cpu"],
                        fmt(r.get("xserver_cpu"), "%.2f"), r["stty"], r["rc"]))
        res = {}
        for p in progs:
            rs = runs[p.name]
            if any(r["timed_out"] for r in rs):
                got = rs[-1].get("bytes_read")
                res[p.name] = {"dnf": True, "timeout": timeout,
                               "partial_mbps": (got / MB / timeout) if got else None, "runs": rs}
            else:
                walls = [r["wall"] for r in rs]
                xs = [r["xserver_cpu"] for r in rs if r.get("xserver_cpu") is not None]
                res[p.name] = {"dnf": False, "wall": median(walls), "walls": walls,
                               "mbps": size / MB / median(walls), "cpu": median([r["cpu"] for r in rs]),
                               "xserver_cpu": median(xs), "runs": rs}
        raw = raw_pty_rate(path, reps)
        log("raw pseudo-terminal read %s: %.1f MB/s" % (label, raw))
        out[label] = {"path": path, "bytes": size, "results": res, "raw_pty_mbps": raw}
    return out


def raw_pty_rate(path, reps):
    """MB/s of `cat path` on a pseudo-terminal whose master side is only read (64 KiB reads,
    nothing parsed or drawn): the ceiling for any terminal on this machine."""
    size = os.path.getsize(path)
    walls = []
    for _ in range(reps):
        master, slave = pty.openpty()
        t0 = time.monotonic()
        proc = subprocess.Popen(["cat", path], stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        try:
            while True:
                try:
                    if not os.read(master, 65536):
                        break
                except OSError:  # EIO: every slave side closed
                    break
        finally:
            os.close(master)
            proc.wait()
        walls.append(time.monotonic() - t0)
    return size / MB / median(walls)


FLOOD_SCRIPT = r"""
import os, signal, sys, time
out = sys.argv[1]
def on_int(sig, frame):
    with open(out, "w") as f:
        f.write("%.6f" % time.time())
    os._exit(0)
signal.signal(signal.SIGINT, on_int)
block = ("".join(chr(33 + (i % 90)) for i in range(100)) + "\n").encode() * 200
open(os.path.join(os.path.dirname(out), "flooding"), "w").close()
while True:
    os.write(1, block)
"""


def measure_interrupt(progs, reps, flood_s=1.5):
    """Control+C while the terminal's program floods output: the time from the key (sent with
    XTEST to the focused window) to the program's SIGINT handler."""
    out = {}
    for p in progs:
        out[p.name] = {"latency": [], "failed": 0}
    for rep in range(reps):
        for p in progs:
            home = p.fresh_home()
            script = os.path.join(home, "flood.py")
            with open(script, "w") as f:
                f.write(FLOOD_SCRIPT)
            stamp = os.path.join(home, "sigint")
            cmd = "python3 %s %s" % (script, stamp)
            argv = p.run_argv(home, cmd + ("; exit" if isinstance(p, Pylon) else "; sleep 2"))
            proc = subprocess.Popen(argv, env=p.env(home), cwd=home, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                deadline = time.monotonic() + 20
                while not os.path.exists(os.path.join(home, "flooding")) and time.monotonic() < deadline:
                    time.sleep(0.02)
                wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                                     capture_output=True, text=True, timeout=20).stdout.split()
                if not wid:
                    raise RuntimeError("no window")
                subprocess.run(["xdotool", "windowfocus", "--sync", wid[0]], timeout=10)
                time.sleep(flood_s)
                t_key = time.time()
                subprocess.run(["xdotool", "key", "ctrl+c"], timeout=10)
                while not os.path.exists(stamp) and time.monotonic() < deadline + 10:
                    time.sleep(0.005)
                time.sleep(0.05)
                with open(stamp) as f:
                    ms = (float(f.read()) - t_key) * 1000
                out[p.name]["latency"].append(ms)
                log("interrupt %s rep %d: %.1f ms" % (p.name, rep + 1, ms))
            except (OSError, ValueError, RuntimeError, subprocess.TimeoutExpired) as e:
                out[p.name]["failed"] += 1
                log("interrupt %s rep %d: no SIGINT seen (%s)" % (p.name, rep + 1, e))
            finally:
                kill_group(proc)
                shutil.rmtree(home, ignore_errors=True)
    for name, o in out.items():
        o["median_ms"] = median(o["latency"])
        o["max_ms"] = max(o["latency"]) if o["latency"] else None
    return out


def measure_memory(progs, path, reps):
    time_bin = shutil.which("time", path="/usr/bin") or "/usr/bin/time"
    out = {}
    for p in progs:
        vals = []
        for _ in range(reps):
            def argv(home, p=p):
                inner = (p.run_argv(home, "cat %s; exit" % path) if isinstance(p, Pylon)
                         else p.run_argv(home, "cat %s" % path))
                return [time_bin, "-v", "-o", os.path.join(home, "time.txt")] + inner
            r = run_once(p, argv, timeout=120)
            try:
                with open(os.path.join(r["home"], "time.txt")) as f:
                    for line in f:
                        if "Maximum resident set size" in line:
                            vals.append(int(line.split(":")[1]) / 1024.0)
            except OSError:
                pass
            cleanup(r)
        out[p.name] = {"peak_rss_mib": median(vals), "runs": vals}
        log("memory %-6s peak RSS %s MiB (runs %s)" % (p.name, fmt(median(vals), "%.1f"),
                                                        ", ".join("%.1f" % v for v in vals)))
    return out


def measure_idle(progs, settle, window, xvfb_pid):
    out = {}
    for p in progs:
        home = p.fresh_home()
        err = os.path.join(home, "stderr")
        with open(err, "w") as ef:
            proc = subprocess.Popen(p.interactive_argv(home), env=p.env(home), cwd=home,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=ef,
                                    start_new_session=True)
            time.sleep(settle)
            alive = proc.poll() is None
            res = {"alive": alive}
            if alive:
                kids = children_of(proc.pid)
                a = cpu_ticks(proc.pid)
                ka = sum(cpu_ticks(k) for k in kids)
                xa = cpu_ticks(xvfb_pid) if xvfb_pid else None
                time.sleep(window)
                b = cpu_ticks(proc.pid)
                kb = sum(cpu_ticks(k) for k in kids if os.path.exists("/proc/%d" % k))
                xb = cpu_ticks(xvfb_pid) if xvfb_pid else None
                # Resident size at the end of the window: by then pylon's automatic update
                # check (3 s after start; it fails on a machine without the network) has run.
                res.update(cpu_s=(b - a) / CLK_TCK, shell_cpu_s=(kb - ka) / CLK_TCK,
                           xserver_cpu_s=((xb - xa) / CLK_TCK) if xvfb_pid else None,
                           window_s=window, rss_mib=resident_mib(proc.pid))
            kill_group(proc)
        p.note_stderr(err)
        shutil.rmtree(home, ignore_errors=True)
        out[p.name] = res
        log("idle %-6s %s" % (p.name, res))
    return out


# ---------------------------------------------------------------------------------------------
# Report


def fmt(v, f):
    return "-" if v is None else f % v


def fmt_ms(v):
    return "-" if v is None else "%.0f ms" % (v * 1000)


def machine_context():
    ctx = {"date": datetime.datetime.now().isoformat(timespec="seconds"), "cores": os.cpu_count(),
           "kernel": platform.release()}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    ctx["cpu"] = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    ctx["loadavg_start"] = os.getloadavg()
    return ctx


def version_of(argv):
    try:
        r = subprocess.run(argv, capture_output=True, text=True, timeout=10)
        return (r.stdout + r.stderr).strip().splitlines()[0]
    except Exception:  # noqa: BLE001 - a missing version is not worth stopping for
        return "?"


def _sec(ms):
    return None if ms is None else ms / 1000


def render(results, progs):
    names = [p.name for p in progs]
    lines = []
    ctx = results["context"]
    lines.append("Machine: %s, %d cores, kernel %s; load average %s at start, %s at end." % (
        ctx.get("cpu", "?"), ctx["cores"], ctx["kernel"],
        "/".join("%.2f" % v for v in ctx["loadavg_start"]),
        "/".join("%.2f" % v for v in ctx.get("loadavg_end", (0, 0, 0)))))
    lines.append("Programs: " + "; ".join("%s = %s" % (k, v) for k, v in results["versions"].items()))
    lines.append("")
    lines.append("| measure | " + " | ".join(names) + " |")
    lines.append("|---|" + "---|" * len(names))
    st = results.get("startup", {})
    tp = results.get("throughput", {})
    for label, data in tp.items():
        row = []
        for n in names:
            r = data["results"].get(n)
            if r is None:
                row.append("-")
            elif r["dnf"]:
                part = r.get("partial_mbps")
                row.append("did not finish in %d s%s" % (r["timeout"], " (~%.1f MB/s)" % part if part else ""))
            else:
                start = (st.get(n) or {}).get("exit")
                net = ""
                if start is not None and r["wall"] > start:
                    net = " (%.1f net of start)" % (data["bytes"] / MB / (r["wall"] - start))
                row.append("%.1f MB/s%s; %.2f s wall, CPU %.2f s + X %s s" % (
                    r["mbps"], net, r["wall"], r["cpu"], fmt(r.get("xserver_cpu"), "%.2f")))
        raw = data.get("raw_pty_mbps")
        lines.append("| throughput %s (%.0f MB; raw pseudo-terminal read %s) | %s |" % (
            label, data["bytes"] / MB, fmt(raw, "%.0f MB/s"), " | ".join(row)))
    mem = results.get("memory", {})
    if mem:
        lines.append("| peak RSS, 20,000 x 100 cols | %s |" % " | ".join(
            fmt((mem.get(n) or {}).get("peak_rss_mib"), "%.1f MiB") for n in names))
    intr = results.get("interrupt", {})
    if intr:
        lines.append("| Control+C under a flood, key -> SIGINT (median / max) | %s |" % " | ".join(
            "%s / %s%s" % (fmt_ms(_sec((intr.get(n) or {}).get("median_ms"))), fmt_ms(_sec((intr.get(n) or {}).get("max_ms"))),
                           " (%d failed)" % intr[n]["failed"] if (intr.get(n) or {}).get("failed") else "")
            for n in names))
    for key, title in (("prompt", "**start -> prompt** (later of the two below)"),
                       ("mapped", "start -> window mapped"), ("shell", "start -> first shell command"),
                       ("exit", "start -> ready and exit")):
        if st:
            lines.append("| %s | %s |" % (title, " | ".join(fmt_ms((st.get(n) or {}).get(key)) for n in names)))
    idle = results.get("idle", {})
    if idle:
        lines.append("| idle CPU over %g s (program) | %s |" % (results["params"]["idle_window"], " | ".join(
            fmt((idle.get(n) or {}).get("cpu_s"), "%.2f s") for n in names)))
        lines.append("| idle CPU, X server in same window | %s |" % " | ".join(
            fmt((idle.get(n) or {}).get("xserver_cpu_s"), "%.2f s") for n in names))
        lines.append("| resident size at the end of idle | %s |" % " | ".join(
            fmt((idle.get(n) or {}).get("rss_mib"), "%.1f MiB") for n in names))
    lines.append("")
    lines.append("Throughput: median of %d runs; MB = 10^6 bytes; \"net of start\" subtracts the median "
                 "start -> ready and exit time; CPU = user+sys of the program, its shell and cat; X = the "
                 "X server's CPU in the same run. Start-up figures: median of %d runs." % (
                     results["params"]["reps"], results["params"]["startup_reps"]))
    errs = results.get("stderr", {})
    if any(errs.values()):
        lines.append("")
        lines.append("Distinct stderr lines (count of runs):")
        for n, d in errs.items():
            for line, count in sorted(d.items(), key=lambda kv: -kv[1])[:8]:
                lines.append("  %s: %s  (x%d)" % (n, line[:160], count))
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--pylon", required=True)
    ap.add_argument("--inputs", required=True, help="directory written by gen_inputs.py")
    ap.add_argument("--out", required=True, help="directory for results.json and results.md")
    ap.add_argument("--peers", default="xterm,urxvt", help="comma-separated, empty for none")
    ap.add_argument("--only", default="startup,throughput,memory,interrupt,idle")
    ap.add_argument("--before", default="", help="an earlier pylon build, measured beside this one as "
                    "'pylon-before' (same calibrated window)")
    ap.add_argument("--floor", default="", help="bench_qt_floor: a bare Qt window, measured in startup "
                    "and memory only, as the floor under any Qt terminal")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--startup-reps", type=int, default=5)
    ap.add_argument("--timeout", type=int, default=60, help="seconds before a throughput run is stopped")
    ap.add_argument("--idle-settle", type=float, default=3.0)
    ap.add_argument("--idle-window", type=float, default=10.0)
    ap.add_argument("--xvfb-pid", type=int, default=0)
    args = ap.parse_args()
    global XVFB_PID
    XVFB_PID = args.xvfb_pid

    os.makedirs(args.out, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="homes-", dir=args.out)
    atexit.register(shutil.rmtree, workdir, ignore_errors=True)  # also when a step fails
    pylon = Pylon(os.path.abspath(args.pylon), workdir)
    progs = [pylon]
    before = Pylon(os.path.abspath(args.before), workdir, "pylon-before") if args.before else None
    if before:
        progs.append(before)
    for name in [n for n in args.peers.split(",") if n]:
        exe = shutil.which(name)
        if exe:
            progs.append(Peer(name, exe, workdir))
        else:
            log("%s not installed: skipped (apt-get install -y xterm rxvt-unicode stterm)" % name)

    # The floor shows a window and runs the command; it is no terminal, so it is left out of
    # throughput, interrupt and idle (and its memory figure holds no scrollback).
    floor = [Peer("qt-floor", os.path.abspath(args.floor), workdir)] if args.floor else []

    only = set(args.only.split(","))
    results = {"context": machine_context(), "params": vars(args), "versions": {}}
    results["versions"]["pylon"] = version_of([pylon.exe, "--version"])
    if before:
        results["versions"]["pylon-before"] = version_of([before.exe, "--version"])
    for p in [p for p in progs if not isinstance(p, Pylon)]:
        v = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", {"urxvt": "rxvt-unicode", "st": "stterm"}.get(p.name, p.name)],
                           capture_output=True, text=True).stdout.strip()
        results["versions"][p.name] = v or "?"

    pylon.calibrate()
    results["pylon_window"] = {"size_px": pylon.window, "cell_px": pylon.cell, "config": "$HOME/" + pylon.config_rel}
    if before:  # the same configuration, so both draw the same window
        before.config_rel, before.config, before.window = pylon.config_rel, pylon.config, pylon.window

    if "startup" in only:
        results["startup"] = measure_startup(progs + floor, args.startup_reps)
    if "throughput" in only:
        inputs = [(lbl, os.path.join(args.inputs, f)) for lbl, f in
                  (("plain", "plain.txt"), ("colour", "color.txt"), ("cjk", "cjk.txt"))]
        results["throughput"] = measure_throughput(progs, inputs, args.reps, args.timeout)
    if "memory" in only:
        results["memory"] = measure_memory(progs + floor, os.path.join(args.inputs, "lines20k.txt"), args.reps)
    if "interrupt" in only:
        results["interrupt"] = measure_interrupt(progs, args.reps)
    if "idle" in only:
        results["idle"] = measure_idle(progs, args.idle_settle, args.idle_window, args.xvfb_pid)

    results["context"]["loadavg_end"] = os.getloadavg()
    results["stderr"] = {p.name: p.stderr_lines for p in progs + floor}
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(results, f, indent=2, default=str)
    text = render(results, progs + floor)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
