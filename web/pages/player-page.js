// The player page: hands a module file to trackplay.js (web/player.cpp), plays what it renders through
// Web Audio at the AudioContext's own rate, and shows what it reports.
'use strict';

const $ = (id) => document.getElementById(id);
// Wall-clock time the silent render of the song may take from each animation frame.
const MEASURE_SLICE_MS = 12;
// Frames the audio node asks for at a time: about 85 ms at 48 kHz, enough that a busy page does not
// leave gaps.
const BLOCK_FRAMES = 4096;
// The blocks remembered to tell what is heard now; the browser holds two or three at a time.
const BLOCKS_KEPT = 8;
const STOPPED = 'stopped', PLAYING = 'playing', PAUSED = 'paused';

function formatTime(seconds) {
  const total = Math.floor(seconds * 1000);
  const minutes = Math.floor(total / 60000);
  const whole = Math.floor(total / 1000) % 60;
  return `${minutes}:${String(whole).padStart(2, '0')}.${String(total % 1000).padStart(3, '0')}`;
}

let api = null;  // the program's functions, once it has started
let audio = null;  // the AudioContext and its node, made with the first module
let refusedRate = '';  // a rate asked for in the address that the browser would not take, and why
let measuring = false;
let duration = -1;  // seconds of one pass; -1 when the song does not end
let dragging = false;  // the seek bar is held: it shows where it is dragged, not the song
// What plays: the state, and for each block handed to the browser when it is heard (the context's
// clock), where in the song it starts and its length; heldAt is the song's place while none is heard.
const transport = { state: STOPPED, ended: false, blocks: [], heldAt: 0 };

function bind() {
  const fn = (name, result, args) => (...values) => Module.ccall(name, result, args, values);
  return {
    buffer: fn('player_buffer', 'number', ['number']),
    load: fn('player_load', 'number', ['number']),
    loadSong: fn('player_load_song', 'number', ['number']),
    error: fn('player_error', 'string', []),
    format: fn('player_format', 'string', []),
    title: fn('player_title', 'string', []),
    voices: fn('player_voices', 'number', []),
    rate: fn('player_rate', 'number', []),
    duration: fn('player_duration', 'number', []),
    measure: fn('player_measure', 'number', ['number']),
    renderedSeconds: fn('player_rendered_seconds', 'number', []),
    renderWallMs: fn('player_render_wall_ms', 'number', []),
    left: fn('player_left', 'number', []),
    right: fn('player_right', 'number', []),
    read: fn('player_read', 'number', ['number']),
    position: fn('player_position', 'number', []),
    seek: fn('player_seek', 'number', ['number']),
    order: fn('player_order', 'number', []),
    orders: fn('player_orders', 'number', []),
    setStereo: fn('player_set_stereo', null, ['number']),
    hasSetting: fn('player_has_setting', 'number', ['string']),
    setSetting: fn('player_set_setting', 'number', ['string', 'string']),
  };
}

function say(text) {
  $('message').textContent = text;
}

// The browser's audio, at its own rate; player.html?rate=N asks it for another one.
function openAudio() {
  if (audio) return audio;
  const asked = Number(new URLSearchParams(location.search).get('rate'));
  let context;
  try {
    context = new AudioContext(asked ? { sampleRate: asked } : {});
  } catch (e) {
    refusedRate = ` (it would not play at ${asked} Hz: ${e.message})`;
    context = new AudioContext();
  }
  const node = context.createScriptProcessor(BLOCK_FRAMES, 0, 2);
  node.onaudioprocess = fill;
  node.connect(context.destination);
  audio = { context, node };
  return audio;
}

// Hands the browser the next block of the song, silence when nothing plays.
function fill(event) {
  const left = event.outputBuffer.getChannelData(0), right = event.outputBuffer.getChannelData(1);
  let frames = 0;
  if (transport.state === PLAYING) {
    const from = api.position(), order = api.order();
    frames = api.read(left.length);
    left.set(Module.HEAPF32.subarray(api.left() / 4, api.left() / 4 + frames));
    right.set(Module.HEAPF32.subarray(api.right() / 4, api.right() / 4 + frames));
    transport.blocks.push({ at: event.playbackTime, from, frames, order });
    if (transport.blocks.length > BLOCKS_KEPT) transport.blocks.shift();
    if (frames < left.length) {
      transport.state = STOPPED;
      transport.ended = true;
    }
  }
  left.fill(0, frames);
  right.fill(0, frames);
}

// The block the listener hears now, or null before the first since the song was started or moved.
function heardBlock() {
  const now = audio.context.currentTime;
  let heard = null;
  for (const block of transport.blocks) if (block.at <= now) heard = block;
  return heard;
}

// Where in the song the sound now heard is, in seconds.
function heardSeconds() {
  const block = audio && heardBlock();
  if (!block) return transport.heldAt;
  const into = Math.min(audio.context.currentTime - block.at, block.frames / audio.context.sampleRate);
  return block.from + into;
}

// Moves the song; the blocks the browser holds already still play, but the page shows the new place.
function seekTo(seconds) {
  transport.heldAt = api.seek(seconds);
  transport.blocks = [];
  transport.ended = duration >= 0 && transport.heldAt >= duration;
}

function play() {
  if (transport.ended) seekTo(0);
  transport.state = PLAYING;
  audio.context.resume();
}

function pause() {
  transport.state = PAUSED;
  audio.context.suspend();
}

// A new module starts with the library's defaults: give it the settings the page shows.
function applySettings() {
  if (api.hasSetting('amiga.model')) {
    api.setSetting('amiga.model', $('model').value);
    api.setSetting('amiga.led_filter', $('filter').value);
  }
  api.setStereo(Number($('stereo').value));
}

function loaded(name, ok) {
  if (!ok) {
    $('module').hidden = true;
    transport.state = STOPPED;
    say(`${name}: ${api.error()}`);
    return;
  }
  say('');
  $('module').hidden = false;
  $('name').textContent = name;
  $('format').textContent = api.format();
  $('title').textContent = api.title() || '(none)';
  $('voices').textContent = api.voices();
  $('output').textContent = `${api.rate().toLocaleString('en')} Hz, the browser's audio rate${refusedRate}`;
  const amiga = api.hasSetting('amiga.model') === 1;
  $('amiga').disabled = !amiga;
  $('amiga').title = amiga ? '' : 'These settings belong to the Amiga formats.';
  applySettings();
  duration = api.duration();
  $('duration').textContent = duration >= 0 ? formatTime(duration) : 'does not end (within an hour)';
  $('seek').max = Math.max(duration, 0);
  $('seek').disabled = duration < 0;
  $('speed').textContent = '';
  measuring = true;
  window.tpReport = null;
  Object.assign(transport, { ended: false, blocks: [], heldAt: 0 });
  play();
}

// Opens a module the page holds in the program's buffer (load: the function that opens it).
function openModule(name, load) {
  loaded(name, load(openAudio().context.sampleRate));
}

function loadFile(file) {
  openAudio();  // while the visitor's gesture lets the page sound
  file.arrayBuffer().then((data) => {
    const bytes = new Uint8Array(data);
    Module.HEAPU8.set(bytes, api.buffer(bytes.length));
    openModule(file.name, api.load);
  });
}

function showMeasure() {
  const rendered = api.renderedSeconds();
  const wall = api.renderWallMs();
  if (measuring) {
    $('speed').textContent = `rendering to memory… ${formatTime(rendered)}`;
    return;
  }
  const speed = wall > 0 ? Math.round(rendered * 1000 / wall) : 0;
  $('speed').textContent =
    `${formatTime(rendered)} of sound rendered to memory in ${(wall / 1000).toFixed(2)} s: ${speed}× realtime`;
  // For the browser test, and for anyone curious in the console.
  window.tpReport = {
    format: api.format(), title: api.title(), rate: api.rate(), duration, rendered, wallMs: wall, speed,
  };
  console.log(`trackplay: ${api.format()} | ${duration.toFixed(3)} s | ${api.rate()} Hz | ${speed}x realtime`);
}

function showTransport() {
  const at = dragging ? Number($('seek').value) : heardSeconds();
  $('playpause').textContent = transport.state === PLAYING ? 'Pause' : 'Play';
  $('time').textContent = formatTime(at) + (duration >= 0 ? ` / ${formatTime(duration)}` : '');
  if (!dragging) $('seek').value = at;
  const orders = api.orders();
  const block = audio && heardBlock();
  const order = block ? block.order : api.order();
  $('order').textContent = orders > 0 ? `position ${order} of ${orders}` : '';
}

function frame() {
  requestAnimationFrame(frame);
  if (!api || $('module').hidden) return;
  if (measuring) {
    measuring = !api.measure(MEASURE_SLICE_MS);
    showMeasure();
  }
  showTransport();
}

function wireSeekBar() {
  const bar = $('seek');
  // While held, the bar follows the pointer and the time shows where it is; the song moves when it
  // is let go (change), so a drag across a long song costs one seek, not one per step.
  bar.addEventListener('pointerdown', () => { dragging = true; });
  window.addEventListener('pointerup', () => { dragging = false; });
  window.addEventListener('pointercancel', () => { dragging = false; });
  bar.addEventListener('change', () => {
    dragging = false;
    seekTo(Number(bar.value));
  });
}

function wire() {
  $('file').addEventListener('change', (e) => {
    if (e.target.files.length) loadFile(e.target.files[0]);
    e.target.value = '';
  });
  $('song').addEventListener('click', () => openModule("Camerino's song", api.loadSong));
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer.files.length) loadFile(e.dataTransfer.files[0]);
  });
  $('playpause').addEventListener('click', () => (transport.state === PLAYING ? pause() : play()));
  // A module dropped without a click may find the browser's audio held; the next gesture frees it.
  for (const kind of ['pointerdown', 'keydown']) {
    document.addEventListener(kind, () => {
      if (audio && transport.state === PLAYING) audio.context.resume();
    });
  }
  wireSeekBar();
  $('model').addEventListener('change', applySettings);
  $('filter').addEventListener('change', applySettings);
  $('stereo').addEventListener('input', () => {
    $('stereo-value').textContent = `${Math.round(Number($('stereo').value) * 100)}%`;
    applySettings();
  });
}

var Module = {
  onRuntimeInitialized() {
    api = bind();
    wire();
    say('');
    requestAnimationFrame(frame);
  },
  onAbort(what) {
    say(`The player stopped: ${what}`);
  },
};
