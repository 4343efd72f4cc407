// The player page: hands a module file to trackplay.js (web/player.cpp) and shows what it reports.
'use strict';

const $ = (id) => document.getElementById(id);
const STOPPED = 0, PLAYING = 1;
// Wall-clock time the silent render of the song may take from each animation frame.
const MEASURE_SLICE_MS = 12;

function formatTime(ms) {
  const total = Math.floor(ms);
  const minutes = Math.floor(total / 60000);
  const seconds = Math.floor(total / 1000) % 60;
  return `${minutes}:${String(seconds).padStart(2, '0')}.${String(total % 1000).padStart(3, '0')}`;
}

let api = null;  // the program's functions, once it has started
let measuring = false;
let durationMs = -1;

function bind() {
  const fn = (name, result, args) => (...values) => Module.ccall(name, result, args, values);
  return {
    buffer: fn('tp_buffer', 'number', ['number']),
    load: fn('tp_load', 'number', []),
    loadSong: fn('tp_load_song', 'number', []),
    error: fn('tp_error', 'string', []),
    format: fn('tp_format', 'string', []),
    title: fn('tp_title', 'string', []),
    channels: fn('tp_channels', 'number', []),
    isAmiga: fn('tp_is_amiga', 'number', []),
    measure: fn('tp_measure', 'number', ['number']),
    durationMs: fn('tp_duration_ms', 'number', []),
    renderedMs: fn('tp_rendered_ms', 'number', []),
    renderWallMs: fn('tp_render_wall_ms', 'number', []),
    play: fn('tp_play', null, []),
    pause: fn('tp_pause', null, []),
    state: fn('tp_state', 'number', []),
    positionMs: fn('tp_position_ms', 'number', []),
    songPosition: fn('tp_song_position', 'number', []),
    songLength: fn('tp_song_length', 'number', []),
    service: fn('tp_service', null, []),
    setStereo: fn('tp_set_stereo', null, ['number']),
    setModel: fn('tp_set_model', null, ['number']),
    setFilter: fn('tp_set_filter', null, ['number']),
  };
}

function say(text) {
  $('message').textContent = text;
}

// A new module starts on fresh mixers: give them the settings the page shows.
function applySettings() {
  api.setModel(Number($('model').value));
  api.setFilter(Number($('filter').value));
  api.setStereo(Number($('stereo').value));
}

function loaded(name, ok) {
  if (!ok) {
    $('module').hidden = true;
    say(`${name}: ${api.error()}`);
    return;
  }
  say('');
  $('module').hidden = false;
  $('name').textContent = name;
  $('format').textContent = api.format();
  $('title').textContent = api.title() || '(none)';
  $('channels').textContent = api.channels();
  $('duration').textContent = 'measuring…';
  $('speed').textContent = '';
  $('amiga').disabled = !api.isAmiga();
  $('amiga').title = api.isAmiga() ? '' : 'These settings belong to the Amiga formats.';
  applySettings();
  durationMs = -1;
  measuring = true;
  window.tpReport = null;
  api.play();
  hookAudio();
}

function loadFile(file) {
  file.arrayBuffer().then((data) => {
    const bytes = new Uint8Array(data);
    const at = api.buffer(bytes.length);
    Module.HEAPU8.set(bytes, at);
    loaded(file.name, api.load());
  });
}

// The browser calls the audio node whenever it needs sound, even for a page in the background, where
// animation frames stop: topping the queue up there keeps the music going.
function hookAudio() {
  const node = Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode;
  if (!node || node.tpHooked) return;
  const play = node.onaudioprocess;
  node.onaudioprocess = (event) => {
    api.service();
    play(event);
  };
  node.tpHooked = true;
}

function showMeasure() {
  const rendered = api.renderedMs();
  const wall = api.renderWallMs();
  const speed = wall > 0 ? Math.round(rendered / wall) : 0;
  if (measuring) {
    $('duration').textContent = `measuring… ${formatTime(rendered)}`;
    return;
  }
  durationMs = api.durationMs();
  $('duration').textContent = durationMs > 0 ? formatTime(durationMs) : 'does not end (stopped after an hour)';
  $('speed').textContent =
    `${formatTime(rendered)} of sound rendered to memory in ${(wall / 1000).toFixed(2)} s: ${speed}× realtime`;
  // For the browser test, and for anyone curious in the console.
  window.tpReport = { format: api.format(), title: api.title(), durationMs, renderedMs: rendered, wallMs: wall, speed };
  console.log(`trackplay: ${api.format()} | ${durationMs.toFixed(0)} ms | ${speed}x realtime`);
}

function frame() {
  requestAnimationFrame(frame);
  if (!api) return;
  api.service();
  if (measuring) {
    measuring = !api.measure(MEASURE_SLICE_MS);
    showMeasure();
  }
  const state = api.state();
  const position = api.positionMs();
  $('playpause').textContent = state === PLAYING ? 'Pause' : 'Play';
  $('time').textContent = formatTime(position) + (durationMs > 0 ? ` / ${formatTime(durationMs)}` : '');
  $('progress').value = durationMs > 0 ? Math.min(position / durationMs, 1) : 0;
  const length = api.songLength();
  $('order').textContent = length > 0 ? `position ${api.songPosition()} of ${length}` : '';
}

function wire() {
  $('file').addEventListener('change', (e) => {
    if (e.target.files.length) loadFile(e.target.files[0]);
    e.target.value = '';
  });
  $('song').addEventListener('click', () => loaded("Camerino's song", api.loadSong()));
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
  $('playpause').addEventListener('click', () => {
    if (api.state() === PLAYING) {
      api.pause();
    } else {
      api.play();
      hookAudio();
    }
  });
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
