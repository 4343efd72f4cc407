#!/usr/bin/python3
"""The web pages in headless Chromium, driven through its DevTools protocol.

The game: its title screen is drawn, the play control appears when the loading bar has run, a click on
it reaches the dressing room with the music playing, a layer button changes the girl, the web link
opens a new tab, Escape ends the game; and the frame rate with sparkles on screen. The player page: the
game's song (and any MODULE given) loads, with its format, duration and rendering speed.

usage: web/test/browser_test.py SITE [--shots DIR] [--module FILE]...
Screenshots are compared by region, as the desktop tour does, and kept in DIR for a look.
"""
import argparse
import base64
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import serve  # noqa: E402

# Stage areas (the page is 960 x 640, the stage's own size, so the stage is drawn at scale 1).
WIDTH, HEIGHT = 960, 640
STAGE = (0, 0, WIDTH, HEIGHT)
GIRL = (70, 30, 470, 630)
LOGO = (200, 40, 760, 300)
PLAY = (340, 536, 620, 634)
LOADING_WORD = (330, 428, 630, 488)
# Centres of the controls, from art/camerino/library.json.
PLAY_AT = (480, 586)
HAIR_AT = (580, 175)
DRESS_AT = (580, 445)
LINK_AT = (720, 597)
BACKGROUND = (0xFF, 0xF0, 0xF7)
FPS = 30

# Counts the frames the game draws (clears of the page's own framebuffer, not of the layers that blur)
# and the browser's animation frames.
FRAME_COUNTER = """
window.tpFrames = 0;
window.tpAnimationFrames = 0;
for (const kind of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
  if (!kind) continue;
  const clear = kind.prototype.clear;
  kind.prototype.clear = function (mask) {
    if (this.getParameter(this.FRAMEBUFFER_BINDING) === null) window.tpFrames++;
    return clear.call(this, mask);
  };
}
(function count() { window.tpAnimationFrames++; requestAnimationFrame(count); })();
window.tpBusy = 0;
const animationFrame = window.requestAnimationFrame;
window.requestAnimationFrame = (callback) => animationFrame((t) => {
  const start = performance.now();
  callback(t);
  window.tpBusy += performance.now() - start;
});
"""

# Listens to what SDL's audio node hands the browser: the loudest sample, and the largest difference
# between the channels, since the last reset.
AUDIO_LEVELS = """
(() => {
  const node = Module.SDL2.audio.scriptProcessorNode;
  const play = node.onaudioprocess;
  window.tpPeak = 0;
  window.tpSpread = 0;
  node.onaudioprocess = (e) => {
    play(e);
    const left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
    for (let i = 0; i < left.length; i++) {
      window.tpPeak = Math.max(window.tpPeak, Math.abs(left[i]));
      window.tpSpread = Math.max(window.tpSpread, Math.abs(left[i] - right[i]));
    }
  };
  return true;
})()
"""


class Image:
    """An 8-bit RGB or RGBA PNG, as Chromium's screenshots are, decoded to RGB rows."""

    def __init__(self, png):
        assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
        at, idat = 8, b""
        while at < len(png):
            length, kind = struct.unpack(">I4s", png[at:at + 8])
            body = png[at + 8:at + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, color = struct.unpack(">IIBB", body[:10])
                assert depth == 8 and color in (2, 6) and body[12] == 0, "unexpected PNG layout"
                channels = 3 if color == 2 else 4
            elif kind == b"IDAT":
                idat += body
            at += 12 + length
        raw, stride = zlib.decompress(idat), self.width * channels
        rows, previous = [], bytearray(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            self._unfilter(kind, line, previous, channels)
            rows.append(line if channels == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
            previous = line
        self.rows = rows

    @staticmethod
    def _unfilter(kind, line, above, bpp):
        for i in range(len(line)):
            left = line[i - bpp] if i >= bpp else 0
            up, corner = above[i], above[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255

    def pixels(self, region):
        left, top, right, bottom = region
        for y in range(top, bottom):
            row = self.rows[y]
            for x in range(left, right):
                yield tuple(row[x * 3:x * 3 + 3])

    def whole(self):
        return (0, 0, self.width, self.height)

    def changed(self, other, region):
        """The share of the region's pixels that differ between two shots."""
        pairs = zip(self.pixels(region), other.pixels(region))
        return sum(a != b for a, b in pairs) / ((region[2] - region[0]) * (region[3] - region[1]))

    def unlike(self, color, region):
        """The share of the region's pixels that are not of the colour."""
        count = (region[2] - region[0]) * (region[3] - region[1])
        return sum(p != color for p in self.pixels(region)) / count


class Chromium:
    """A headless Chromium and a DevTools connection to its one page."""

    def __init__(self, profile, extra=()):
        binary = next(b for b in ("chromium", "chromium-browser", "google-chrome") if any(
            os.access(os.path.join(d, b), os.X_OK) for d in os.environ["PATH"].split(":")))
        flags = ["--headless=new", "--remote-debugging-port=0", f"--user-data-dir={profile}", "--no-first-run",
                 "--no-default-browser-check", "--enable-unsafe-swiftshader", "--disable-audio-output",
                 "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                 "--disable-dev-shm-usage"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        flags += extra
        self.process = subprocess.Popen([binary, *flags, "about:blank"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port_file = os.path.join(profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().count("\n") >= 1):
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("Chromium did not start")
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.next_id = 0
        self.console, self.exceptions, self.new_tabs = [], [], []
        for domain in ("Page", "Runtime", "DOM"):
            self.send(f"{domain}.enable")
        self.send("Target.setDiscoverTargets", discover=True)
        self.send("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT, deviceScaleFactor=1,
                  mobile=False)
        self.send("Page.addScriptToEvaluateOnNewDocument", source=FRAME_COUNTER)

    def close(self):
        self.socket.close()
        self.process.terminate()
        self.process.wait(10)

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append(f"{params['type']}: {text}")
        elif method == "Runtime.exceptionThrown":
            self.exceptions.append(params["exceptionDetails"].get("exception", {}).get("description", "?"))
        elif method == "Target.targetCreated" and params["targetInfo"]["type"] == "page":
            self.new_tabs.append(params["targetInfo"])

    def send(self, method, **params):
        self.next_id += 1
        self.socket.settimeout(60)
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._event(message)

    def wait(self, seconds):
        """Lets the page run, taking in its events."""
        deadline = time.time() + seconds
        while (left := deadline - time.time()) > 0:
            self.socket.settimeout(left)
            try:
                self._event(json.loads(self.socket.recv()))
            except websocket.WebSocketTimeoutException:
                break

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def until(self, expression, seconds, step=0.1):
        """Waits for the expression to be true; its last value."""
        deadline = time.time() + seconds
        while not (value := self.evaluate(expression)) and time.time() < deadline:
            self.wait(step)
        return value

    def open(self, url):
        self.send("Page.navigate", url=url)
        self.until("document.readyState === 'complete'", 30)

    def click(self, x, y):
        self.send("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def click_element(self, selector):
        box = self.evaluate(f"(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        self.click(*box)

    def touch(self, x, y):
        self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.wait(0.1)
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        self.send("Emulation.setTouchEmulationEnabled", enabled=False)

    def key(self, name, code):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=name, code=name, windowsVirtualKeyCode=code)

    def shot(self, folder, name, region=STAGE):
        """A screenshot of a region of the page (all of it by default), kept in the folder."""
        left, top, right, bottom = region
        clip = {"x": left, "y": top, "width": right - left, "height": bottom - top, "scale": 1}
        png = base64.b64decode(self.send("Page.captureScreenshot", format="png", clip=clip)["data"])
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png)
        return Image(png)

    def frame_rate(self, seconds):
        """The game's frames and the browser's animation frames per second, over a while."""
        probe = "[window.tpFrames, window.tpAnimationFrames, performance.now(), window.tpBusy]"
        before = self.evaluate(probe)
        self.wait(seconds)
        after = self.evaluate(probe)
        elapsed = (after[2] - before[2]) / 1000
        frames = after[0] - before[0]
        busy = (after[3] - before[3]) / max(frames, 1)
        return frames / elapsed, (after[1] - before[1]) / elapsed, busy


class Checks:
    def __init__(self):
        self.failed = 0

    def __call__(self, name, ok, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f" ({detail})" if detail else ""), flush=True)
        self.failed += not ok
        return ok


def percent(share):
    return f"{share * 100:.1f}%"


def frame_rate(browser, screen, check):
    """The game's 30 frames per second. On a busy machine headless Chromium's software GL may offer
    fewer animation frames than that; the game must then draw on each of them, and its own work for a
    frame must fit in the frame."""
    fps, animation, busy = browser.frame_rate(3)
    print(f"     {screen}: {fps:.1f} frames per second, {busy:.1f} ms of the program's work each "
          f"(the browser's animation frames: {animation:.1f}/s)")
    check(f"game, {screen}: {FPS} frames per second, or one on each animation frame",
          0.9 * min(FPS, animation) <= fps <= FPS + 2, f"{fps:.1f}")
    check(f"game, {screen}: a frame's work fits in the frame", busy < 1000 / FPS, f"{busy:.1f} ms")


def tour_game(browser, site, shots, check):
    browser.open(f"{site}/index.html")
    started = browser.until("document.getElementById('status').hidden && window.tpFrames > 0", 60)
    if not check("game: the program starts", started):
        return
    begun = time.time()
    browser.wait(1.0)
    title = browser.shot(shots, "game-1-title")
    hidden = browser.shot(shots, "game-1-play-hidden", PLAY)
    check("game: the title screen is drawn", title.unlike(BACKGROUND, STAGE) > 0.3,
          f"{percent(title.unlike(BACKGROUND, STAGE))} of the stage drawn")
    check("game: the loading word is shown", title.unlike(BACKGROUND, LOADING_WORD) > 0.02)
    later = browser.shot(shots, "game-2-title-later")
    check("game: the title screen moves (sparkles)", title.changed(later, LOGO) > 0,
          f"{percent(title.changed(later, LOGO))} of the logo area changed")
    frame_rate(browser, "title screen", check)

    # The play control appears on the loading bar's 200th frame.
    shown = None
    while shown is None and time.time() - begun < 20:
        area = browser.shot(shots, "game-3-play-area", PLAY)
        if area.changed(hidden, area.whole()) > 0.05:
            shown = browser.shot(shots, "game-3-play")
        else:
            browser.wait(0.1)
    if not check("game: the play control appears after the loading bar", shown is not None):
        return
    browser.click(*PLAY_AT)
    browser.wait(1.5)
    room = browser.shot(shots, "game-4-dressing-room")
    check("game: PLAY leads to the dressing room", room.changed(shown, GIRL) > 0.5,
          f"{percent(room.changed(shown, GIRL))} of the girl's area changed")
    state = browser.evaluate("Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state")
    check("game: the audio context runs", state == "running", f"state {state}")
    if state:
        browser.evaluate(AUDIO_LEVELS)
        browser.wait(1.5)
        peak = browser.evaluate("window.tpPeak")
        check("game: the song plays", peak > 0.01, f"peak {peak:.3f}")

    still = browser.shot(shots, "game-5-dressing-room-again")
    noise = still.changed(room, GIRL)
    browser.click(*HAIR_AT)
    browser.wait(1.0)
    hair = browser.shot(shots, "game-6-hair")
    change = hair.changed(still, GIRL)
    check("game: the hair button changes the girl", change > max(0.01, 3 * noise),
          f"{percent(change)} of her area changed, {percent(noise)} without a click")
    browser.touch(*DRESS_AT)
    browser.wait(1.0)
    dress = browser.shot(shots, "game-7-dress")
    change = dress.changed(hair, GIRL)
    check("game: a touch on the dress button changes the girl", change > max(0.01, 3 * noise),
          f"{percent(change)} of her area changed")
    frame_rate(browser, "dressing room", check)

    tabs = len(browser.new_tabs)
    browser.click(*LINK_AT)
    browser.wait(1.0)
    opened = browser.new_tabs[tabs:]
    check("game: the web link opens a new tab", len(opened) == 1,
          opened[0]["url"] if opened else "no new tab")
    for tab in opened:
        browser.send("Target.closeTarget", targetId=tab["targetId"])
    browser.key("Escape", 27)
    ended = browser.until("!document.getElementById('ended').hidden", 3)
    browser.shot(shots, "game-8-ended")
    check("game: Escape ends the game", ended)


def summary(name, report):
    return (f"     {name}: {report['format']}, {report['durationMs'] / 1000:.3f} s, "
            f"rendered in {report['wallMs']:.0f} ms: {report['speed']}x realtime")


def load_module(browser, action):
    """Loads a module through the page; its report when it has been measured, and the page's message."""
    browser.evaluate("window.tpReport = null; document.getElementById('message').textContent = ''")
    action()
    browser.until("window.tpReport || document.getElementById('message').textContent", 120, 0.25)
    return browser.evaluate("window.tpReport"), browser.evaluate("document.getElementById('message').textContent")


def pick_file(browser, path):
    """Gives the page's file picker a file, as a visitor choosing one does."""
    document = browser.send("DOM.getDocument")["root"]["nodeId"]
    picker = browser.send("DOM.querySelector", nodeId=document, selector="#file")["nodeId"]
    browser.send("DOM.setFileInputFiles", files=[os.path.abspath(path)], nodeId=picker)


def tour_player(browser, site, shots, modules, check):
    browser.open(f"{site}/player.html")
    ready = browser.until("document.getElementById('message').textContent === ''", 60)
    if not check("player: the program starts", ready):
        return
    report, message = load_module(browser, lambda: browser.click_element("#song"))
    if not check("player: the game's song loads", report is not None, message):
        return
    print(summary("Camerino's song", report))
    check("player: it reports a format and a duration",
          report["format"] not in ("", "Unknown Format") and report["durationMs"] > 1000,
          f"{report['format']}, {report['durationMs']:.0f} ms")
    first = browser.evaluate("document.getElementById('time').textContent")
    browser.wait(1.0)
    second = browser.evaluate("document.getElementById('time').textContent")
    check("player: the song plays on", first != second and browser.evaluate(
        "document.getElementById('playpause').textContent") == "Pause", f"{first} then {second}")
    browser.shot(shots, "player-1-song")

    browser.click_element("#playpause")
    browser.wait(0.3)
    first = browser.evaluate("document.getElementById('time').textContent")
    browser.wait(0.7)
    second = browser.evaluate("document.getElementById('time').textContent")
    check("player: Pause holds the position", first == second, first)
    browser.click_element("#playpause")
    browser.wait(1.0)
    third = browser.evaluate("document.getElementById('time').textContent")
    check("player: Play goes on from there", third > second, f"{second} then {third}")

    # Stereo separation 0 makes both channels alike; what is queued already plays first.
    browser.evaluate(AUDIO_LEVELS)
    browser.evaluate("(() => { const s = document.getElementById('stereo'); s.value = 0;"
                     " s.dispatchEvent(new Event('input')); })()")
    browser.wait(1.0)
    browser.evaluate("window.tpPeak = 0, window.tpSpread = 0")
    browser.wait(1.0)
    mono = browser.evaluate("[window.tpPeak, window.tpSpread]")
    check("player: stereo separation 0 plays mono", mono[0] > 0.01 and mono[1] < 1e-6,
          f"peak {mono[0]:.3f}, largest difference of the channels {mono[1]:.2g}")

    # A file no replayer takes is reported, and the page goes on.
    with tempfile.NamedTemporaryFile(suffix=".mod") as junk:
        junk.write(b"not a module, " * 200)
        junk.flush()
        report, message = load_module(browser, lambda: pick_file(browser, junk.name))
    check("player: a file that is no module is reported", report is None and "no replayer" in message, message)

    for number, path in enumerate(modules, start=2):
        name = os.path.basename(path)
        report, message = load_module(browser, lambda: pick_file(browser, path))
        if check(f"player: {name} loads", report is not None, message):
            print(summary(name, report))
        browser.shot(shots, f"player-{number}-{os.path.splitext(name)[0]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("site", help="the folder of the built pages (build/web)")
    parser.add_argument("--shots", default="build/web-test", help="where the screenshots go")
    parser.add_argument("--module", action="append", default=[], help="a module file the player also loads")
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)

    httpd = serve.server(args.site)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    site = f"http://127.0.0.1:{httpd.server_address[1]}"
    check = Checks()
    with tempfile.TemporaryDirectory() as profile:
        browser = Chromium(profile)
        try:
            tour_game(browser, site, args.shots, check)
            tour_player(browser, site, args.shots, args.module, check)
        finally:
            browser.close()
            httpd.shutdown()
    for line in browser.console:
        if line.startswith(("error", "warning")):
            print(f"     console {line}")
    check("no uncaught exceptions on the pages", not browser.exceptions, "; ".join(browser.exceptions))
    print(f"screenshots in {args.shots}/")
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main())
