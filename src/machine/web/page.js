// The page's half of the browser's machine (given to emcc as --pre-js): the canvas, the event
// queue the machine reads at its waits, Web Audio for what the card played, the gamepads, the
// player's files in the browser's storage and the options from the page's address.
Module.drell = (function () {
  const page = {};
  const events = [];
  const canvas = document.getElementById('screen');
  page.canvas = canvas;
  page.out = [];
  page.err = [];
  page.exitCode = null;
  const context = canvas ? canvas.getContext('2d') : null;
  let picture = null;

  // ---- Options: index.html?args=--warp%201 is the command line "--warp 1".
  const query = new URLSearchParams(window.location.search);
  Module.arguments = (query.get('args') || '').split(/\s+/).filter((w) => w.length > 0);

  Module.print = (text) => { page.out.push(text); console.log(text); };
  Module.printErr = (text) => { page.err.push(text); console.warn(text); };
  Module.onExit = (code) => {
    page.exitCode = code;
    page.say('The game has ended' + (code ? ' (exit code ' + code + ')' : '') + '. Reload the page to play again.');
  };
  page.say = (text) => { const line = document.getElementById('status'); if (line) line.textContent = text; };

  // ---- The canvas: its pixels are the screen's own; the page scales it at 4:3, by a whole
  // number where the page allows it.
  // What the game takes of the page's time: frames shown and the time it slept, from which
  // a test tells the busy milliseconds of a frame; and the waits that woke a whole 60 Hz
  // frame late (a retrace missed: the game's frames no longer keep step with real time).
  page.frames = 0;
  page.asleep = 0;
  page.late = 0;
  page.slept = (ms, late) => { page.asleep += ms; if (late > 1000 / 60) page.late++; };
  page.put = (rgba, w, h) => {
    page.frames++;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    // Straight from the program's memory (whose buffer changes when it grows).
    if (!picture || picture.data.buffer !== HEAPU8.buffer || picture.at !== rgba || picture.width !== w || picture.height !== h) {
      picture = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h);
      picture.at = rgba;
    }
    context.putImageData(picture, 0, 0);
  };
  page.get = (rgba, w, h) => {
    if (canvas.width !== w || canvas.height !== h) return 0;
    HEAPU8.set(context.getImageData(0, 0, w, h).data, rgba);
    return 1;
  };
  const box = document.getElementById('box') || canvas;
  page.fit = () => {
    if (!canvas) return;
    const full = document.fullscreenElement === box;
    const reserve = full ? 0 : 80; // the lines under the picture
    const aw = window.innerWidth, ah = window.innerHeight - reserve;
    const whole = Math.floor(Math.min(aw / 320, ah / 240));
    let w, h;
    if (whole >= 1 && !full) { w = 320 * whole; h = 240 * whole; }
    else { w = Math.min(aw, ah * 4 / 3); h = w * 3 / 4; }
    canvas.style.width = Math.floor(w) + 'px';
    canvas.style.height = Math.floor(h) + 'px';
  };
  page.fullScreen = (on) => {
    if (on && !document.fullscreenElement && box.requestFullscreen) box.requestFullscreen().catch(() => {});
    else if (!on && document.fullscreenElement) document.exitFullscreen();
  };
  window.addEventListener('resize', page.fit);
  document.addEventListener('fullscreenchange', page.fit);
  if (canvas) page.fit();

  // ---- Events, queued until the machine takes them in.
  const kinds = { keydown: 1, keyup: 2, move: 3, down: 4, up: 5, blur: 6 };
  page.nextEvent = (numbers, code, size) => {
    const e = events.shift();
    if (!e) return 0;
    HEAP32.set([e.x || 0, e.y || 0, e.w || 0, e.h || 0, e.button || 0], numbers >> 2);
    stringToUTF8(e.code || '', code, size);
    return kinds[e.kind];
  };
  const onPage = (target) => !(target && (target.tagName === 'INPUT' || target.tagName === 'BUTTON'));
  const key = (kind) => (e) => {
    if (!onPage(e.target)) return;
    e.preventDefault();
    startSound();
    if (kind === 'keydown' && e.code === 'Enter' && e.altKey) { page.fullScreen(!document.fullscreenElement); return; }
    if (e.repeat) return; // the keyboard's own repeat is the machine's
    events.push({ kind: kind, code: e.code });
  };
  window.addEventListener('keydown', key('keydown'));
  window.addEventListener('keyup', key('keyup'));
  const mouse = (kind) => (e) => {
    if (kind !== 'move') { e.preventDefault(); startSound(); }
    const r = canvas.getBoundingClientRect();
    events.push({ kind: kind, x: Math.floor(e.clientX - r.left), y: Math.floor(e.clientY - r.top),
                  w: Math.floor(r.width), h: Math.floor(r.height), button: e.button === 2 ? 1 : e.button === 0 ? 0 : -1 });
  };
  if (canvas) {
    canvas.addEventListener('mousemove', mouse('move'));
    canvas.addEventListener('mousedown', mouse('down'));
    window.addEventListener('mouseup', mouse('up'));
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  window.addEventListener('blur', () => events.push({ kind: 'blur' }));
  window.addEventListener('pointerdown', () => startSound());

  // ---- Sound: blocks of the card's bytes played one after the other, through the page's
  // volume and an analyser (which tests read).
  let audio = null, gain = null, analyser = null, nextAt = 0;
  function startSound() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio = new Context();
      gain = audio.createGain();
      analyser = audio.createAnalyser();
      analyser.fftSize = 2048;
      gain.connect(analyser);
      analyser.connect(audio.destination);
      page.setVolume(page.volume);
      audio.onstatechange = () => { if (audio.state === 'running') page.say(''); };
    }
    if (audio.state !== 'running') audio.resume().then(() => page.say('')).catch(() => {});
  }
  page.startSound = startSound;
  page.volume = 1;
  page.setVolume = (v) => { page.volume = v; if (gain) gain.gain.value = v; };
  page.play = (samples, count, channels, rate) => {
    if (!audio || audio.state !== 'running') return;
    const block = audio.createBuffer(channels, count, rate);
    for (let c = 0; c < channels; ++c)
      block.copyToChannel(HEAPF32.subarray((samples >> 2) + c * count, (samples >> 2) + (c + 1) * count), c);
    const now = audio.currentTime;
    // The card keeps the system's clock and the page's audio its own: starved (or just
    // started), the sound gets a little lead again; ahead by much more than that lead (the two
    // clocks apart, or the page stalled), a block is let go so the sound stays with the picture.
    if (nextAt < now + 0.02) nextAt = now + 0.06;
    if (nextAt > now + 0.2) return;
    const source = audio.createBufferSource();
    source.buffer = block;
    source.connect(gain);
    source.start(nextAt);
    nextAt += count / rate;
  };
  // The loudness now at the output (root mean square of the analyser's last window, 0..1).
  page.level = () => {
    if (!analyser) return 0;
    const d = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(d);
    let s = 0;
    for (let i = 0; i < d.length; ++i) s += d[i] * d[i];
    return Math.sqrt(s / d.length);
  };
  page.soundState = () => (audio ? audio.state : 'none');

  // ---- Gamepads in the standard layout: the machine's button order is
  // a b x y back start leftshoulder rightshoulder dpup dpdown dpleft dpright.
  const order = [0, 1, 2, 3, 8, 9, 4, 5, 12, 13, 14, 15];
  page.readPads = (out, slots) => {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (let s = 0; s < slots; ++s) {
      const p = pads[s];
      const at = (out >> 2) + 4 * s;
      if (!p || !p.connected || p.mapping !== 'standard') { HEAP32[at] = 0; continue; }
      let bits = 0;
      order.forEach((b, i) => { if (p.buttons[b] && p.buttons[b].pressed) bits |= 1 << i; });
      const axis = (v) => Math.max(-32768, Math.min(32767, Math.round((v || 0) * 32767)));
      HEAP32[at] = 1; HEAP32[at + 1] = bits; HEAP32[at + 2] = axis(p.axes[0]); HEAP32[at + 3] = axis(p.axes[1]);
    }
  };
  page.rumble = (slot, low, high, ms) => {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const p = pads[slot];
    if (p && p.vibrationActuator && p.vibrationActuator.playEffect)
      p.vibrationActuator.playEffect('dual-rumble', { duration: ms, weakMagnitude: high, strongMagnitude: low }).catch(() => {});
  };

  // ---- The player's files live in the browser's storage (IndexedDB), read in before the
  // program starts and written back after every file that was written, renamed or removed,
  // so that closing the tab loses nothing.
  page.syncs = 0;
  let syncing = false, again = false, loaded = false;
  page.saving = () => syncing || again;
  page.save = () => {
    if (!loaded) return; // the files being read in from the storage are not news to it
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, (error) => {
      syncing = false;
      if (error) console.warn('drellvane: cannot keep your files in the browser: ' + error);
      else page.syncs++;
      if (again) { again = false; page.save(); }
    });
  };
  const Kept = '/save';
  const kept = (path) => typeof path === 'string' && path.startsWith(Kept + '/');
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    ENV.XDG_DATA_HOME = Kept;
    FS.mkdir(Kept);
    FS.mount(IDBFS, {}, Kept);
    addRunDependency('drell-files');
    FS.syncfs(true, (error) => {
      if (error) console.warn('drellvane: cannot read your files from the browser: ' + error);
      loaded = true;
      removeRunDependency('drell-files');
    });
    const close = FS.close;
    FS.close = (stream) => {
      const path = stream.node ? FS.getPath(stream.node) : stream.path;
      const wrote = (stream.flags & 3) !== 0;
      const r = close(stream);
      if (wrote && kept(path)) page.save();
      return r;
    };
    const rename = FS.rename;
    FS.rename = (from, to) => { const r = rename(from, to); if (kept(FS.lookupPath(to).path)) page.save(); return r; };
    const unlink = FS.unlink;
    FS.unlink = (path) => { const full = FS.lookupPath(path).path; const r = unlink(path); if (kept(full)) page.save(); return r; };
  });
  window.addEventListener('pagehide', () => page.save());

  // ---- Screenshots: the newest one offered as a download.
  page.offerNewestShot = (folder) => {
    let best = null, bestTime = -1;
    try {
      for (const name of FS.readdir(folder)) {
        if (!/^drellvane-\d+\.png$/.test(name)) continue;
        const t = FS.stat(folder + '/' + name).mtime.getTime();
        if (t >= bestTime) { bestTime = t; best = name; }
      }
    } catch (e) { return; }
    if (!best) return;
    page.download(folder + '/' + best, best);
  };
  page.download = (path, name) => {
    const bytes = FS.readFile(path);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes]));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    setTimeout(() => { URL.revokeObjectURL(link.href); link.remove(); }, 1000);
  };
  // A file of the program's (a trace, a recording) for a test or the console, as base64.
  page.readFile = (path) => {
    const bytes = FS.readFile(path);
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  return page;
})();
