"""A small driver of headless Chromium through its DevTools protocol, over the pipe that
--remote-debugging-pipe opens (fd 3 for what we send, fd 4 for what it answers: JSON
messages, each ended by a NUL byte). Standard library only."""

import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class Browser:
    def __init__(self, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="drell-chromium-")
        to_chrome_r, self._to_chrome = os.pipe()
        self._from_chrome, from_chrome_w = os.pipe()
        flags = [
            "--headless", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-gpu",
            "--no-default-browser-check", "--mute-audio",
            "--autoplay-policy=no-user-gesture-required",
            # The game keeps real time in a page: its timers must not be slowed.
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
            "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        flags += list(extra_flags)

        def fds():  # the two ends at 3 and 4, wherever the pipes happened to land
            r = fcntl.fcntl(to_chrome_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_chrome_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.process = subprocess.Popen(
            [shutil.which("chromium") or "chromium"] + flags + ["about:blank"],
            preexec_fn=fds, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.profile, "chromium.log"), "w"), close_fds=False)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self._buffer = b""
        self._next_id = 0
        self.session = None
        self.events = []

    # ---- the protocol
    def _send(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_chrome, json.dumps(message).encode() + b"\0")
        return self._next_id

    def _read(self, deadline):
        while b"\0" not in self._buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from chromium")
            ready, _, _ = select.select([self._from_chrome], [], [], 0.5)
            if ready:
                chunk = os.read(self._from_chrome, 1 << 20)
                if not chunk:
                    raise EOFError("chromium went away")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, timeout=60, session="page"):
        sid = self.session if session == "page" else session
        wanted = self._send(method, params, sid)
        deadline = time.time() + timeout
        while True:
            m = self._read(deadline)
            if m.get("id") == wanted:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            if "method" in m:
                self.events.append(m)

    def open(self, url):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=None)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=None)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Network.enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": 1000, "height": 820, "deviceScaleFactor": 1, "mobile": False})
        self.navigate(url)

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def reload(self):
        self.call("Page.reload", {"ignoreCache": True})

    def eval(self, expression, timeout=60):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                            "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def wait_for(self, expression, timeout, poll=0.1):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                v = self.eval(expression)
            except RuntimeError:
                v = None
            if v:
                return v
            time.sleep(poll)
        raise TimeoutError(f"waited {timeout} s for {expression}")

    def requested(self):
        """Every address the page asked the network for so far."""
        return [e["params"]["request"]["url"] for e in self.events if e.get("method") == "Network.requestWillBeSent"]

    # ---- keys as a person presses them
    KEYS = {  # code: (key, Windows virtual key code)
        "Space": (" ", 32), "Enter": ("Enter", 13), "Escape": ("Escape", 27),
        "ArrowUp": ("ArrowUp", 38), "ArrowDown": ("ArrowDown", 40),
        "ArrowLeft": ("ArrowLeft", 37), "ArrowRight": ("ArrowRight", 39),
        "ControlLeft": ("Control", 17), "ShiftRight": ("Shift", 16),
    }

    def key(self, code, kind):
        if code in self.KEYS:
            key, vk = self.KEYS[code]
        elif code.startswith("Key"):
            key, vk = code[3:].lower(), ord(code[3:])
        elif code.startswith("Digit"):
            key, vk = code[5:], ord(code[5:])
        else:
            key, vk = code, 0
        params = {"type": kind, "code": code, "key": key, "windowsVirtualKeyCode": vk}
        if kind == "keyDown" and len(key) == 1:
            params["text"] = key
        self.call("Input.dispatchKeyEvent", params)

    def press(self, code, hold=0.1):
        self.key(code, "keyDown")
        time.sleep(hold)
        self.key(code, "keyUp")

    def canvas_png(self):
        """The canvas's own pixels (not the page's scaled picture), as PNG bytes."""
        data = self.eval("document.getElementById('screen').toDataURL('image/png')")
        return base64.b64decode(data.split(",", 1)[1])

    def close(self):
        try:
            self.call("Browser.close", session=None, timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
