"""The real program and Orca on an X server and buses of their own, Orca's speech going only to
its debug file: what a blind user would hear, read from the "SPEECH OUTPUT" lines."""

import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import time

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
ORCA = shutil.which("orca") or "/usr/bin/orca"
# One entry of the debug file starts with its time stamp; an utterance may hold line breaks.
ENTRY = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - ", re.M)
SPOKEN = re.compile(r"^SPEECH OUTPUT: '(.*)'(?: voice=\w+)?(?:\{.*\})?\s*$", re.S)


class Failure(Exception):
    pass


def missing_tools(window_manager=False):
    missing = [t for t in ("Xvfb", "xdpyinfo", "xdotool", "xclip", "dbus-daemon", "orca") if not shutil.which(t)]
    if window_manager and not shutil.which("openbox"):
        missing.append("openbox")
    if not os.access(LAUNCHER, os.X_OK):
        missing.append(LAUNCHER)
    return missing


def wait(predicate, what, timeout=15.0, step=0.05):
    end = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # a bus or a server may not answer yet
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def start(args, env, **kw):
    # Each in a session of its own, so that it goes with everything it started.
    return subprocess.Popen(args, env=env, start_new_session=True, **kw)


def stop(p):
    if p and p.poll() is None:
        try:
            os.killpg(p.pid, signal.SIGTERM)
            p.wait(5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()


# Fresh settings: speech on but with no speech server (nothing is started to sound it), so each
# utterance goes only to the debug file; no braille, no sounds, no start-up tutorial.
ORCA_SETTINGS = {
    "general": {
        "speechServerFactory": "",
        "enableBraille": False,
        "enableBrailleMonitor": False,
        "enableSound": False,
        "enableTutorialMessages": False,
        "enableEchoByCharacter": False,
        "enableKeyEcho": False,
        "enablePrintableKeys": False,
        "enableModifierKeys": False,
        "enableFunctionKeys": False,
        "enableActionKeys": False,
        "enableNavigationKeys": False,
        "enableEchoByWord": False,
        "onlySpeakDisplayedText": False,
        "startingProfile": ["Default", "default"],
    },
    "pronunciations": {},
    "keybindings": {},
    "profiles": {"default": {"profile": ["Default", "default"]}},
}


class Session:
    """Xvfb, a session bus, an accessibility bus, optionally openbox, the program and Orca."""

    def __init__(self, binary, work, window_manager=False):
        self.binary = binary
        self.work = work
        self.window_manager = window_manager
        self.procs = []
        self.debug_file = os.path.join(work, "orca-debug.out")
        self.read_upto = 0  # utterances before this one are already taken
        home = os.path.join(work, "home")
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), LANG="ja_JP.UTF-8",
                        NO_AT_BRIDGE="0", GTK_MODULES="")
        for k in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
            self.env.pop(k, None)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        os.makedirs(home)

    def __enter__(self):
        try:
            self._start_servers()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for p in reversed(self.procs):
            stop(p)
        self.procs = []

    def _start_servers(self):
        env = self.env
        lock = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "pelora-xvfb-start.lock"), "w")
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            read, write = os.pipe()
            self.procs.append(start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"], env, pass_fds=[write],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            os.close(write)
            with os.fdopen(read) as f:
                env["DISPLAY"] = ":" + f.readline().strip()
            wait(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0,
                 "Xvfb to answer")
        finally:
            lock.close()
        read, write = os.pipe()
        self.procs.append(start(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write], env,
                                pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            env["DBUS_SESSION_BUS_ADDRESS"] = f.readline().strip()
        self.procs.append(start([LAUNCHER, "--launch-immediately"], env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if self.window_manager:
            self.procs.append(start(["openbox", "--sm-disable"], env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL))
            wait(lambda: "_NET_SUPPORTING_WM_CHECK" in subprocess.run(
                ["xprop", "-root"], env=env, capture_output=True, text=True).stdout, "openbox")

    def start_program(self, cwd):
        log = open(os.path.join(self.work, "program.log"), "w")
        self.program = start([self.binary], dict(self.env, QT_QPA_PLATFORM="xcb",
                                                 QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1"),
                             cwd=cwd, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(self.program)

    def start_orca(self):
        prefs = os.path.join(self.work, "orca-prefs")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump(ORCA_SETTINGS, f)
        log = open(os.path.join(self.work, "orca.log"), "w")
        # Orca writes its debug file through a buffer: line by line, each utterance is there as
        # soon as it is spoken. And it looks for other Orcas of the same user by process name, to
        # refuse to start or (--replace) to kill them: this one neither sees nor is seen by the
        # person's own screen reader or another test's.
        launcher = ("import builtins, sys\n"
                    "plain = builtins.open\n"
                    "def lines(f, mode='r', *a, **k):\n"
                    "    if f == %r and 'w' in mode:\n"
                    "        k['buffering'] = 1\n"
                    "    return plain(f, mode, *a, **k)\n"
                    "builtins.open = lines\n"
                    "sys.argv = ['orca'] + sys.argv[1:]\n"
                    "orca = {'__name__': 'orca_under_test', '__file__': %r}\n"
                    "exec(compile(plain(%r).read(), %r, 'exec'), orca)\n"
                    "named = orca['setProcessName']\n"
                    "orca['setProcessName'] = lambda name: named('pelora-orca')\n"
                    "orca['otherOrcas'] = lambda: []\n"
                    "sys.exit(orca['main']())\n") % (self.debug_file, ORCA, ORCA, ORCA)
        with open(ORCA) as f:
            python = f.readline()[2:].split()  # the interpreter Orca is written for
        self.procs.append(start(python + ["-c", launcher, "-u", prefs, "--debug-file=" + self.debug_file],
                                self.env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
        wait(lambda: "ORCA: ATSPI registry initialized" in self.debug_text(), "Orca to start", timeout=30)

    def debug_text(self):
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Every utterance so far."""
        out = []
        for entry in ENTRY.split(self.debug_text()):
            m = SPOKEN.match(entry)
            if m:
                out.append(m.group(1))
        return out

    def heard_since(self):
        return self.spoken()[self.read_upto:]

    def mark(self):
        """Later calls of heard_since start after what has been spoken so far."""
        self.read_upto = len(self.spoken())

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), env=self.env, check=True)

    def wait_for(self, predicate, start, timeout=10.0):
        """Waits until an utterance at or after index start satisfies predicate; its index."""
        def found():
            spoken = self.spoken()
            return next((i + 1 for i in range(start, len(spoken)) if predicate(spoken[i])), None)
        return wait(found, "an utterance", timeout=timeout) - 1

    def wait_heard(self, pattern, timeout=10.0):
        """Waits until an utterance since the mark matches pattern; returns it."""
        rx = re.compile(pattern)
        return wait(lambda: next((u for u in self.heard_since() if rx.search(u)), None),
                    "Orca to say /%s/; heard since: %s" % (pattern, self.heard_since()), timeout=timeout)

    def wait_quiet_for(self, quiet, timeout=10.0):
        """Waits until Orca has said nothing new for quiet seconds (what is still coming)."""
        end = time.monotonic() + timeout
        last, since = len(self.spoken()), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            n = len(self.spoken())
            if n != last:
                last, since = n, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
        raise Failure("Orca never went quiet")
