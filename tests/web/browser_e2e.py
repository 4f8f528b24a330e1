"""The browser build driven as a player drives it, in headless Chromium, beside the native
build running the same input: the pictures must be the same pixel for pixel, the demos give
the same hashes, settings survive a reload, and the page's sound is heard and follows the
volume.  Usage: browser_e2e.py URL NATIVE_PROGRAM DATA_DIR FIXTURES_DIR WORK_DIR"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import pictures  # noqa: E402

url, native, data, fixtures, work = sys.argv[1:6]
failures = []


def check(ok, what):
    print(("ok:   " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


# ---- The native runs: the same scripts headless, in a folder of their own.
os.makedirs(work, exist_ok=True)
home = os.path.join(work, "native")
shutil.rmtree(home, ignore_errors=True)
shutil.copytree(data, home)

SCRIPTS = {
    # A first run to the main menu (the answers a sound card, effects, no music), the speed
    # set to FASTEST, out with Esc (which saves the settings).
    "first.txt": "wait 5\ntype Y\ntype Y\ntype N\nwait 100\npress SPACE\nwait 100\npress SPACE\nwait 150\n"
                 "shot menu.png\nmouse 230 204\nclick\nwait 20\nshot fast.png\npress ESC\nwait 30\n",
    # The second run at the menu: the settings of the first.
    "second.txt": "wait 60\npress SPACE\nwait 100\npress SPACE\nwait 150\nshot menu2.png\n",
    # With --warp 1: the intro cut short, the battle, flying forward and firing.
    "battle.txt": "wait 60\npress SPACE\nwait 300\nshot battle1.png\ndown UP\nwait 60\ndown CTRL\nwait 40\n"
                  "shot battle2.png\nup CTRL\nup UP\nwait 10\n",
}
for name, text in SCRIPTS.items():
    with open(os.path.join(home, name), "w") as f:
        f.write(text)


def run_native(*args, timeout=120):
    r = subprocess.run([native, "--data", home, *args], capture_output=True, text=True, timeout=timeout, cwd=home)
    if r.returncode != 0:
        print(r.stdout, r.stderr)
    return r


run_native("--headless", "--input", "first.txt")
native_config = open(os.path.join(home, "config.dat"), "rb").read()
run_native("--headless", "--input", "second.txt")
run_native("--headless", "--warp", "1", "--input", "battle.txt")


def native_png(name):
    return open(os.path.join(home, name), "rb").read()


browser = devtools.Browser()
try:
    def page(args=""):
        browser.navigate(url + ("?args=" + args.replace(" ", "%20") if args else ""))
        browser.wait_for("typeof Module !== 'undefined' && !!Module.drell && !!Module.drell.canvas", 30)

    def ended(timeout):
        return browser.wait_for("Module.drell.exitCode !== null ? {code: Module.drell.exitCode, "
                                "out: Module.drell.out} : null", timeout)

    browser.open("about:blank")

    # ---- Determinism across targets: the fleet battle's hash, and the time it takes.
    page("--timedemo /fixtures/fleet.demo")
    r = ended(300)
    web_out = dict(l.split(": ", 1) for l in r["out"] if ": " in l)
    n = run_native("--timedemo", os.path.join(fixtures, "fleet.demo"))
    nat_out = dict(l.split(": ", 1) for l in n.stdout.splitlines() if ": " in l)
    want = open(os.path.join(fixtures, "fleet.hash")).read().strip()
    check(r["code"] == 0 and web_out.get("hash") == want, f"timedemo hash in the browser {web_out.get('hash')} = {want}")
    wf, nf = float(web_out.get("frames per second", 0)), float(nat_out.get("frames per second", 1))
    print(f"timedemo: browser {wf:.0f} frames/s ({1000 / max(wf, 1):.4f} ms a frame, "
          f"{100 * (1 / max(wf, 1)) / (1 / 60):.2f} % of a 60 Hz frame), native {nf:.0f} frames/s; "
          f"browser/native {wf / nf:.2f}")
    check(wf > 0 and (1 / wf) < 0.05 / 60, "the browser's frame time is under 5 % of a 60 Hz frame")

    # ---- A first run answered with key presses, to the main menu.
    page()
    browser.wait_for("Module.drell.out.some(l => l.includes('soundcard'))", 30)
    for k in ["KeyY", "KeyY", "KeyN"]:
        browser.press(k)
        time.sleep(0.3)
    time.sleep(2)
    browser.press("Space")
    time.sleep(2)
    browser.press("Space")
    time.sleep(3)
    d = pictures.differences(browser.canvas_png(), native_png("menu.png"))
    check(d == 0, f"the main menu is the native one ({d} pixels differ)")

    def point(sx, sy, press=False):
        """The mouse to screen pixel (sx, sy) of the canvas, and a click there."""
        box = browser.eval("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                           " return [r.left, r.top, r.width, r.height]; })()")
        x, y = box[0] + (sx + 0.5) * box[2] / 320, box[1] + (sy + 0.5) * box[3] / 240
        browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        time.sleep(0.3)
        if press:
            for kind in ["mousePressed", "mouseReleased"]:
                browser.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})
                time.sleep(0.1)

    # The speed set with the mouse, then the page reloaded as a closed tab is, without the
    # game's own end: the pick alone is kept in the browser.
    point(230, 204, press=True)
    time.sleep(1)
    d = pictures.differences(browser.canvas_png(), native_png("fast.png"))
    check(d == 0, f"FASTEST picked with the mouse as natively ({d} pixels differ)")
    browser.wait_for("Module.drell.syncs > 0 && !Module.drell.saving()", 10)
    web_config = bytes(browser.eval("Array.from(FS.readFile('/save/drellvane/config.dat'))"))
    check(web_config == native_config, "config.dat is kept at the pick, the native one byte for byte")

    # ---- Reloaded: no questions, the settings as left.
    page()
    browser.wait_for("Module.drell.out.length > 0", 30)
    time.sleep(1)
    browser.press("Space")
    time.sleep(2)
    browser.press("Space")
    time.sleep(3)
    out = browser.eval("Module.drell.out")
    check(not any("soundcard" in l for l in out), "a reload asks the first-run questions no more")
    d = pictures.differences(browser.canvas_png(), native_png("menu2.png"))
    check(d == 0, f"after the reload the menu shows FASTEST, as natively ({d} pixels differ)")

    # F12: the screenshot is offered as a download, and it is what the canvas shows.
    downloads = os.path.join(work, "downloads")
    shutil.rmtree(downloads, ignore_errors=True)
    os.makedirs(downloads)
    browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads}, session=None)
    browser.press("F12")
    deadline = time.time() + 10
    while time.time() < deadline and not [n for n in os.listdir(downloads) if n.endswith(".png")]:
        time.sleep(0.1)
    got = sorted(n for n in os.listdir(downloads) if n.endswith(".png"))
    d = pictures.differences(open(os.path.join(downloads, got[0]), "rb").read(), browser.canvas_png()) if got else None
    check(got == ["drellvane-001.png"] and d == 0, f"F12 offers drellvane-001.png, the canvas's picture ({got}, {d})")

    # The linked games' rows say on the screen that a page cannot have them, and the menu
    # stays: two seconds later the row is as it was.
    def band(png, top):
        w, h, rgb = pictures.rgb(png)
        return rgb[top * w * 3:(top + 10) * w * 3]

    for row, what in [(120, "serial"), (130, "modem"), (140, "network")]:
        point(160, row + 4, press=True)
        point(300, 20)
        during = browser.canvas_png()
        time.sleep(2.5)
        after = browser.canvas_png()
        check(band(during, row) != band(native_png("menu2.png"), row) and
              band(after, row) == band(native_png("menu2.png"), row) and browser.eval("Module.drell.exitCode === null"),
              f"the {what} game's row says it is not there, and the menu goes on")
        if what == "serial":
            with open(os.path.join(work, "not-in-browser.png"), "wb") as f:
                f.write(during)

    # A gamepad in the standard layout (the page's Gamepad API answered by a stand-in): it is
    # plugged in as pad 1, its D-pad moves the menu's pointer, and unplugged it is gone.
    browser.eval("""(() => {
        const pad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
        window.fakePad = pad;
        navigator.getGamepads = () => [pad];
    })()""")
    browser.wait_for("Module.drell.err.some(l => l.includes('gamepad 1 plugged in'))", 5)
    before = browser.canvas_png()
    browser.eval("fakePad.buttons[13].pressed = true")  # D-pad down
    time.sleep(0.7)
    browser.eval("fakePad.buttons[13].pressed = false")
    time.sleep(0.2)
    moved = pictures.differences(before, browser.canvas_png())
    browser.eval("fakePad.connected = false")
    browser.wait_for("Module.drell.err.some(l => l.includes('gamepad 1 unplugged'))", 5)
    check(moved and moved > 0, f"a gamepad's D-pad moves the menu's pointer ({moved} pixels changed)")
    browser.press("Escape")
    r = ended(30)
    check(r["code"] == 0, "Esc leaves the game from the main menu")

    # The played demo with its trace (with the settings now kept), read back from the page
    # as a digest.
    page("--headless --playdemo /fixtures/melee.demo --trace /tmp/melee.trace")
    r = ended(300)
    web_trace = browser.eval("crypto.subtle.digest('SHA-256', FS.readFile('/tmp/melee.trace'))"
                             ".then(d => Array.from(new Uint8Array(d)).map(b => b.toString(16).padStart(2, '0')).join(''))")
    run_native("--headless", "--playdemo", os.path.join(fixtures, "melee.demo"), "--trace", os.path.join(home, "melee.trace"))
    nat_trace = hashlib.sha256(open(os.path.join(home, "melee.trace"), "rb").read()).hexdigest()
    check(r["code"] == 0 and web_trace == nat_trace, f"playdemo trace in the browser {web_trace[:16]} = native {nat_trace[:16]}")

    # ---- A one-player battle from the same script as the native one, with the sound on.
    browser.eval("FS.writeFile('/save/drellvane/battle.txt', " + json.dumps(SCRIPTS["battle.txt"]) + ")")
    browser.wait_for("!Module.drell.saving()", 10)

    def battle():
        """Plays the battle script; the output's level every 50 ms until its last shot."""
        page("--warp 1 --input /save/drellvane/battle.txt")
        for kind in ["mousePressed", "mouseReleased"]:  # a click beside the picture: sound on
            browser.call("Input.dispatchMouseEvent", {"type": kind, "x": 5, "y": 800, "button": "left", "clickCount": 1})
        levels = []
        deadline = time.time() + 40
        while time.time() < deadline and not browser.eval("FS.analyzePath('/battle2.png').exists"):
            if browser.eval("Module.drell.exitCode !== null"):
                break
            levels.append(browser.eval("Module.drell.level()"))
            time.sleep(0.05)
        return levels

    levels = battle()
    # (A script's shots are named from the folder it was started in: the page's is /.)
    for shot in ["battle1.png", "battle2.png"]:
        web = bytes(browser.eval(f"Array.from(FS.readFile('/{shot}'))"))
        d = pictures.differences(web, native_png(shot))
        late = browser.eval("Module.drell.late")
        check(d == 0, f"{shot}: the battle is the native one ({d} pixels differ; {late} retraces missed)")
    loud = max(levels) if levels else 0
    check(browser.eval("Module.drell.soundState()") == "running" and loud > 0.01,
          f"the battle is heard at the page's output (level {loud:.3f})")

    # What a battle frame takes of the page's time, drawing on the canvas included.
    a = browser.eval("[performance.now(), Module.drell.asleep, Module.drell.frames]")
    time.sleep(3)
    b = browser.eval("[performance.now(), Module.drell.asleep, Module.drell.frames]")
    busy = ((b[0] - a[0]) - (b[1] - a[1])) / max(b[2] - a[2], 1)
    print(f"battle in the page: {b[2] - a[2]} frames in {(b[0] - a[0]) / 1000:.1f} s, {busy:.3f} ms of each "
          f"not waiting ({100 * busy / (1000 / 60):.1f} % of a 60 Hz frame)")

    # The volume at a quarter: the output a quarter as loud (the same sounds go on).
    quiet = []
    browser.eval("Module.drell.setVolume(0.25)")
    time.sleep(0.3)
    for _ in range(40):
        quiet.append(browser.eval("Module.drell.level()"))
        time.sleep(0.05)
    browser.eval("Module.drell.setVolume(1)")
    time.sleep(0.3)
    full = []
    for _ in range(40):
        full.append(browser.eval("Module.drell.level()"))
        time.sleep(0.05)
    q, f = sorted(quiet)[len(quiet) // 2], sorted(full)[len(full) // 2]
    print(f"sound: median level {f:.4f} at full volume, {q:.4f} at a quarter")
    check(f > 0 and 0.1 < q / f < 0.45, "the level follows the page's volume")

    # Everything the page loaded came from its own server.
    origin = url.split("/index.html")[0] + "/"
    outside = [u for u in browser.requested() if not u.startswith((origin, "data:", "blob:", "about:"))]
    check(browser.requested() and not outside, f"nothing is loaded from outside the page's server {outside[:3]}")

finally:
    browser.close()

print(f"browser: {len(failures)} checks failed" if failures else "browser: every check passed")
sys.exit(1 if failures else 0)
