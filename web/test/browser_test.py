#!/usr/bin/python3
"""The web pages in headless Chromium, driven through its DevTools protocol.

The game: its title screen is drawn, the play control appears when the loading bar has run, a click on
it reaches the dressing room with the music playing, a layer button changes the girl, the web link
opens a new tab, Escape ends the game; and the frame rate with sparkles on screen. The player page: the
game's song (and any MODULE given) loads, with its format, duration and rendering speed, at the
AudioContext's rate; its seek bar moves the song when clicked and dragged.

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

# Listens to what an audio node (SDL's on the game's page, the page's own on the player's) hands the
# browser: the loudest sample, and the largest difference between the channels, since the last reset.
AUDIO_LEVELS = """
((node) => {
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
})(%s)
"""
GAME_AUDIO_NODE = "Module.SDL2.audio.scriptProcessorNode"
PLAYER_AUDIO_NODE = "audio.node"

# Keeps the blocks of the song that the player page hands the browser, while tpRecording is set, with
# the frame of the song each starts at (the page's transport knows it), so that what plays after a seek
# can be set beside what a play from the start gave at the same place. tpSame(index, kept) is the
# largest difference between block `index` and the first `kept` blocks where they hold the same frames
# of the song, or null when those do not hold all of its frames.
SONG_RECORDER = """
(() => {
  const node = audio.node, fill = node.onaudioprocess, rate = audio.context.sampleRate;
  window.tpBlocks = [];
  window.tpRecording = true;
  node.onaudioprocess = (e) => {
    fill(e);
    const block = transport.blocks[transport.blocks.length - 1];
    if (!window.tpRecording || !block || block.at !== e.playbackTime) return;
    window.tpBlocks.push({ frame: Math.round(block.from * rate), frames: block.frames,
      left: e.outputBuffer.getChannelData(0).slice(0, block.frames),
      right: e.outputBuffer.getChannelData(1).slice(0, block.frames) });
  };
  window.tpSame = (index, kept) => {
    const block = window.tpBlocks[index], earlier = window.tpBlocks.slice(0, kept);
    let largest = 0;
    for (let i = 0; i < block.frames; i++) {
      const frame = block.frame + i;
      const from = earlier.find((b) => frame >= b.frame && frame < b.frame + b.frames);
      if (!from) return null;
      for (const channel of ['left', 'right'])
        largest = Math.max(largest, Math.abs(from[channel][frame - from.frame] - block[channel][i]));
    }
    return largest;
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
        self.mouse_at = (0, 0)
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
        if method == "Input.dispatchMouseEvent":
            self.mouse_at = (params["x"], params["y"])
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
        # The page left behind answers until the new one has come: mark it, and wait for one unmarked.
        self.evaluate("window.tpLeft = true")
        self.send("Page.navigate", url=url)
        self.until("!window.tpLeft && document.readyState === 'complete'", 30)

    def click(self, x, y):
        self.send("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def press(self, x, y):
        self.send("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        self.send("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left", buttons=1, clickCount=1)

    def drag_to(self, x, y, steps=10):
        """Moves the pressed mouse to (x, y) in steps, as a hand does."""
        start = self.mouse_at
        for i in range(1, steps + 1):
            at = (start[0] + (x - start[0]) * i / steps, start[1] + (y - start[1]) * i / steps)
            self.send("Input.dispatchMouseEvent", type="mouseMoved", x=at[0], y=at[1], button="left", buttons=1)
            self.wait(0.02)

    def release(self, x, y):
        self.send("Input.dispatchMouseEvent", type="mouseReleased", x=x, y=y, button="left", buttons=0, clickCount=1)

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
        browser.evaluate(AUDIO_LEVELS % GAME_AUDIO_NODE)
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
    return (f"     {name}: {report['format']}, {report['duration']:.3f} s at {report['rate']} Hz, "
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


def check_rate(browser, name, check, asked=None):
    """The page's module plays at the rate of the browser's audio, and says so."""
    rates = browser.evaluate("[audio.context.sampleRate, api.rate(), document.getElementById('output').textContent]")
    context, module, shown = rates
    what = f"the AudioContext runs at {context} Hz" + (f", {asked} asked for" if asked else ", its own choice")
    check(f"player: {name} plays at the AudioContext's rate", module == context and (not asked or context == asked)
          and f"{module:,} Hz" in shown, f"{what}, the module at {module} Hz; the page shows {shown!r}")


def check_measured(report, name, check):
    """The silent render ends where the duration (found without mixing) says the song ends."""
    gap = abs(report["rendered"] - report["duration"]) * report["rate"]
    check(f"player: {name}: the render to memory lasts the duration", gap < 1,
          f"{report['rendered']:.6f} s rendered, {report['duration']:.6f} s said: {gap:.1f} frames apart")


HEARD = "heardSeconds()"


def seek_bar_point(browser, seconds):
    """Where on the screen the seek bar's thumb stands for a time: Chromium's range runs from half a
    thumb's width inside its left end to half a thumb inside its right end."""
    box = browser.evaluate("(() => { const r = document.getElementById('seek').getBoundingClientRect();"
                           " return [r.x, r.y, r.width, r.height, Number(document.getElementById('seek').max)]; })()")
    x, y, width, height, longest = box
    thumb = height  # Chromium's thumb is as wide as the track box is high
    return x + thumb / 2 + (width - thumb) * seconds / longest, y + height / 2


def check_heard_near(browser, name, seconds, check, tolerance=0.25):
    heard = browser.evaluate(HEARD)
    check(name, abs(heard - seconds) < tolerance, f"heard at {heard:.3f} s, the bar at {seconds:.3f} s")
    return heard


def tour_seek_bar(browser, shots, duration, check):
    """A click on the bar moves the song there; a drag shows where it goes while held and moves the song
    when let go, and what plays from there is what a play from the start gave at that place."""
    browser.until(f"{HEARD} > 6", 10)
    kept = browser.evaluate("window.tpRecording = false, window.tpBlocks.length")

    # A click at the bar's middle: forwards.
    middle = duration / 2
    browser.click(*seek_bar_point(browser, middle))
    browser.wait(0.2)
    value = browser.evaluate("Number(document.getElementById('seek').value)")
    check("player: a click on the seek bar sets it where it is clicked", abs(value - middle) < 0.02 * duration,
          f"{value:.3f} s for a click at {middle:.3f} s")
    clicked = check_heard_near(browser, "player: a click on the seek bar moves the song there", value, check)
    browser.wait(1.0)
    later = browser.evaluate(HEARD)
    check("player: the song plays on from the click", 0.7 < later - clicked < 1.5, f"{clicked:.3f} s then {later:.3f} s")
    browser.shot(shots, "player-2-seek-click", (0, 0, WIDTH, HEIGHT))

    # A drag from there back to a place the song played before: backwards.
    target = 0.05 * duration
    browser.press(*seek_bar_point(browser, later))
    browser.drag_to(*seek_bar_point(browser, target))
    browser.wait(0.2)
    held = browser.evaluate("[Number(document.getElementById('seek').value),"
                            " document.getElementById('time').textContent, heardSeconds()]")
    browser.shot(shots, "player-3-seek-drag", (0, 0, WIDTH, HEIGHT))
    shown = held[1].split(" / ")[0]
    minutes, rest = shown.split(":")
    check("player: while held, the seek bar follows the drag and the time shows it",
          abs(held[0] - target) < 0.02 * duration and abs(int(minutes) * 60 + float(rest) - held[0]) < 0.001
          and held[2] > later, f"bar at {held[0]:.3f} s, time {shown}, song at {held[2]:.3f} s")
    browser.evaluate("window.tpRecording = true")
    browser.release(*seek_bar_point(browser, target))
    browser.wait(0.1)
    dropped = check_heard_near(browser, "player: let go, the seek bar moves the song where it was dragged",
                               held[0], check)
    browser.wait(1.0)
    later = browser.evaluate(HEARD)
    check("player: the song plays on from where the bar was let go", 0.7 < later - dropped < 1.5,
          f"{dropped:.3f} s then {later:.3f} s")
    # The song plays on at 40 s until the bar is let go; the block where it jumps back starts where the
    # seek went, and it and the next must be the frames that playing from the start gave there.
    compared = browser.evaluate(f"""(() => {{
      const blocks = window.tpBlocks;
      const first = blocks.findIndex((b, i) => i > 0 && i >= {kept} && b.frame < blocks[i - 1].frame);
      const out = [];
      for (let i = first; i >= 0 && i < Math.min(first + 4, blocks.length); i++)
        out.push([blocks[i].frame, blocks[i].frames, window.tpSame(i, {kept}),
                  Math.max(...blocks[i].left.map(Math.abs), ...blocks[i].right.map(Math.abs))]);
      return [first >= 0 ? blocks[first].frame : null, audio.context.sampleRate, out]; }})()""")
    browser.evaluate("window.tpRecording = false; window.tpBlocks = []")
    start, rate, blocks = compared
    same, peak = [b[2] for b in blocks], max((b[3] for b in blocks), default=0)
    check("player: after the drag the song goes on as played from the start",
          start is not None and abs(start / rate - held[0]) < 1 / rate + 1e-9 and len(blocks) >= 2
          and all(d is not None and d <= 1e-6 for d in same) and peak > 0.01,
          f"{len(blocks)} blocks from frame {start} ({start / rate if start else 0:.4f} s), "
          f"peak {peak:.3f}: largest differences {same}")


def tour_player(browser, site, shots, modules, check):
    # The browser chooses its audio rate; headless Chromium here takes 44 100 Hz, so the tour asks
    # for the rate most browsers run at, and the modules below play at the browser's own.
    browser.open(f"{site}/player.html?rate=48000")
    ready = browser.until("document.getElementById('message').textContent === ''", 60)
    if not check("player: the program starts", ready):
        return
    report, message = load_module(browser, lambda: browser.click_element("#song"))
    if not check("player: the game's song loads", report is not None, message):
        return
    browser.evaluate(SONG_RECORDER)
    print(summary("Camerino's song", report))
    check("player: it reports a format and a duration",
          report["format"] not in ("", "Unknown Format") and report["duration"] > 10,
          f"{report['format']}, {report['duration']:.3f} s")
    check_rate(browser, "the game's song", check, asked=48000)
    check_measured(report, "the game's song", check)
    first = browser.evaluate("document.getElementById('time').textContent")
    browser.wait(1.0)
    second = browser.evaluate("document.getElementById('time').textContent")
    check("player: the song plays on", first != second and browser.evaluate(
        "document.getElementById('playpause').textContent") == "Pause", f"{first} then {second}")
    browser.shot(shots, "player-1-song")

    tour_seek_bar(browser, shots, report["duration"], check)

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
    browser.evaluate(AUDIO_LEVELS % PLAYER_AUDIO_NODE)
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
    check("player: a file that is no module is reported", report is None and "not a module" in message, message)

    # The modules given, at the browser's own rate. A visitor's click on the page lets it sound.
    browser.open(f"{site}/player.html")
    browser.until("document.getElementById('message').textContent === ''", 60)
    browser.click_element("h1")
    for number, path in enumerate(modules, start=4):
        name = os.path.basename(path)
        report, message = load_module(browser, lambda: pick_file(browser, path))
        if check(f"player: {name} loads", report is not None, message):
            print(summary(name, report))
            check_rate(browser, name, check)
            check_measured(report, name, check)
            first = browser.evaluate(HEARD)
            browser.wait(0.5)
            second = browser.evaluate(HEARD)
            check(f"player: {name} plays", 0.3 < second - first < 1.0, f"{first:.3f} s then {second:.3f} s")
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
