// The page: the list of programs, or one program running on a canvas with the
// page's own controls. The program itself (PROGRAM.js and .wasm) presents its
// screen through show(), and takes the user's input through _web_post at its
// polls; see pc/web/web.cpp. What each program is and how it is worked comes
// from programs.js, which the build makes from docs/programs.txt.
import { holdsSession, linkedSession, readWhole, sessionLink } from './link.js';
import { encodePng } from './png.js';
import about from './programs.js';

const programs = about.map((p) => p.name);
const largestScript = 8 << 20; // bytes: a script is text, this is far more than any session
const largestWait = 30; // seconds a script may take to come
const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const program = params.get('program');

function say(text, ended = false) {
  $('message').textContent = text;
  $('message').classList.toggle('ended', ended);
}

function note(text) {
  $('note').textContent = text;
}

function download(name, type, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The list of programs, each with its picture and its one sentence.
function list() {
  $('list').hidden = false;
  for (const p of about) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = `?program=${p.name}`;
    const img = document.createElement('img');
    Object.assign(img, { src: `shots/${p.name}.png`, alt: '', width: 320, height: 240 });
    const name = document.createElement('b');
    name.textContent = p.name;
    link.append(img, name);
    item.append(link, p.page);
    $('programs').append(item);
  }
}

// The picture as large as the stage allows at 4:3.
function fit() {
  const box = $('stage').getBoundingClientRect();
  let w = box.width;
  let h = box.height;
  if (w * 3 > h * 4) w = (h * 4) / 3;
  else h = (w * 3) / 4;
  $('frame').style.width = `${Math.floor(w)}px`;
  $('frame').style.height = `${Math.floor(h)}px`;
}

// One of the page's buttons. A finger's tap acts when it is lifted, since
// Chromium may drop the click of a tap that soon follows a drag on the
// picture; a click that does follow is then not counted twice. The button
// keeps the focus, as any button does.
function control(id, action) {
  const button = $(id);
  let tapped = false;
  button.addEventListener('pointerdown', () => {
    tapped = false;
  });
  button.addEventListener('pointerup', (e) => {
    if (e.pointerType !== 'touch' || button.disabled) return;
    tapped = true;
    action();
  });
  button.addEventListener('click', () => {
    if (!tapped) action();
    tapped = false;
  });
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('screen').requestFullscreen().catch((e) => note(`no fullscreen: ${e.message}`));
}

const kilobytes = (bytes) => `${Math.round(bytes / 1000)} KB`;

// The program's WebAssembly, fetched with its progress shown: the bytes go
// on to the browser's compiler as they come.
async function fetchProgram(url, progress) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
  const total = Number(response.headers.get('Content-Length')) || 0;
  const reader = response.body.getReader();
  let got = 0;
  progress(got, total);
  const counted = new ReadableStream({
    async pull(stream) {
      const { done, value } = await reader.read();
      if (done) {
        stream.close();
        return;
      }
      got += value.length;
      progress(got, total);
      stream.enqueue(value);
    },
    cancel: (why) => reader.cancel(why),
  });
  return new Response(counted, { headers: { 'Content-Type': 'application/wasm' } });
}

// What is wrong with a script's address as given, before anything is
// fetched; "" when nothing is.
function addressProblem(address) {
  if (address === '') return 'The script address is empty: give the address of a script file on this site.';
  if (/%(?![0-9A-Fa-f]{2})/.test(address)) {
    return `The script address ${address} has a % that is not followed by two hex digits; ` +
      'a % in a file name is written %25.';
  }
  return '';
}

// A same-site script, read whole, within the size limit and the time a
// person would wait for it. The response must come from this site too: a
// redirect elsewhere is not followed (same-origin mode).
async function fetchScript(address) {
  const problem = addressProblem(address);
  if (problem) throw new Error(problem);
  let url;
  try {
    url = new URL(address, location.href);
  } catch {
    throw new Error(`The script address ${address} is not a valid address.`);
  }
  if (url.origin !== location.origin) throw new Error(`The script must be on this site, not ${address}.`);
  if (url.pathname.endsWith('/')) throw new Error(`The script address ${address} names a folder, not a file.`);
  const name = decodeURIComponent(url.pathname.split('/').pop());
  if (/[/\0]/.test(name)) throw new Error(`The script address ${address} names a file with a / or a NUL byte in its name.`);
  const late = new AbortController();
  const timer = setTimeout(() => late.abort(), largestWait * 1000);
  try {
    return { name, bytes: await fetchWhole(url, address, late.signal) };
  } catch (e) {
    if (late.signal.aborted) {
      throw new Error(`The script ${address} did not come within ${largestWait} seconds; it is not run.`);
    }
    throw e;
  } finally {
    clearTimeout(timer);
  }
}

async function fetchWhole(url, address, signal) {
  let response;
  try {
    response = await fetch(url, { mode: 'same-origin', signal });
  } catch (e) {
    if (signal.aborted) throw e;
    // A redirect to another site fails as a network error; asked again
    // without following, the redirect itself shows.
    const first = await fetch(url, { mode: 'same-origin', redirect: 'manual', signal }).catch(() => null);
    if (first?.type === 'opaqueredirect') throw new Error(`The script ${address} is sent on to another site; it is not run.`);
    throw new Error(`Cannot fetch the script ${address}: ${e.message}`);
  }
  const came = new URL(response.url);
  if (came.origin !== location.origin) throw new Error(`The script ${address} is sent on to another site; it is not run.`);
  if (came.pathname.endsWith('/')) throw new Error(`The script address ${address} names a folder, not a file.`);
  if (!response.ok) throw new Error(`Cannot fetch the script ${address}: ${response.status} ${response.statusText}`.trim() + '.');
  const bytes = await readWhole(response.body, largestScript);
  if (!bytes) throw new Error(`The script ${address} is larger than ${largestScript >> 20} MiB; it is not run.`);
  return bytes;
}

const lone = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock',
  'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock', 'Dead', 'Unidentified']);

async function run() {
  const me = about.find((p) => p.name === program);
  const picture = $('picture');
  $('run').hidden = false;
  $('name').textContent = program;
  document.title = program;
  fit();
  addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  control('fullscreen', toggleFullscreen);
  control('again', () => location.reload());
  const acting = ['key', 'right', 'any', 'save', 'pace'];
  if (!me) {
    say(`There is no program named "${program}"; the programs are ${programs.join(', ')}.`);
    for (const id of [...acting, 'record', 'link']) $(id).disabled = true;
    $('pace-label').hidden = true;
    return;
  }
  $('about').textContent = me.page;
  picture.setAttribute('aria-label', `${program}'s screen`);
  // What stands in for a key or a button the screen may lack, named for
  // what it does.
  if (me.works === 'Keys') $('key').hidden = false;
  else if (program === 'pixorb3') $('right').hidden = false;
  else $('any').hidden = false;
  $('key').textContent = `press a key (ends ${program})`;
  $('right').textContent = `right button (ends ${program})`;
  $('any').textContent = `press a button (ends ${program})`;
  picture.focus();

  const paceWanted = params.get('pace');
  const pace = $('pace');
  pace.append(new Option(paceWanted || 'max'));
  pace.disabled = true;
  const titled = (name) => {
    document.title = name && name !== 'max' ? `${program} at the ${name} pace` : program;
  };
  titled(paceWanted);

  const scriptAddress = params.get('script');
  if (scriptAddress !== null && params.get('play') !== null) {
    say('A script either runs by itself (?script=) or is played, then carried on (?play=); give one of them.');
    for (const id of [...acting, 'record', 'link']) $(id).disabled = true;
    return;
  }
  let script = null;
  if (scriptAddress !== null) {
    $('save').disabled = $('record').disabled = $('link').disabled = true;
    say(`Fetching the script ${scriptAddress} ...`);
    try {
      script = await fetchScript(scriptAddress);
    } catch (e) {
      say(e.message);
      return;
    }
    say(`Running the script ${script.name}.`);
  }
  // A session played before the user's turn: the one in the address's
  // fragment (a link), or a same-site script named by ?play=.
  let play = null;
  const playAddress = params.get('play');
  if (script === null && holdsSession(location.href)) {
    try {
      play = { name: 'link', bytes: await linkedSession(location.href), link: true };
      say('Playing the session from the link ...');
    } catch (e) {
      say(`${e.message} The program starts afresh.`);
    }
  } else if (script === null && playAddress !== null) {
    say(`Fetching the script ${playAddress} ...`);
    try {
      play = { ...(await fetchScript(playAddress)), link: false };
    } catch (e) {
      say(e.message);
      return;
    }
    say(`Playing the script ${play.name} ...`);
  }

  const pictureLayer = picture.getContext('2d');
  const pointerLayer = $('pointer').getContext('2d');
  const pictureData = new ImageData(320, 200);
  const pointerData = new ImageData(320, 200);
  const errors = [];
  let running = false;
  let over = false;

  // Every way the run ends: the program returned to text mode, or the
  // machine was switched off (the script ran out, a bad script, a snap that
  // could not be written). What acts on the program is disabled; a session
  // can still be downloaded.
  function end(status, programEnded) {
    if (over) return;
    over = true;
    running = false;
    const hadFocus = document.activeElement === picture || acting.some((id) => document.activeElement === $(id));
    for (const id of acting) $(id).disabled = true;
    $('confirm').hidden = true;
    $('again').hidden = false;
    if (hadFocus) $('again').focus();
    const said = errors.join('\n');
    if (status !== 0) say(said || `${program} stopped with status ${status}.`, true);
    else if (programEnded) say(`${program} has ended.` + (said ? `\n${said}` : ''), true);
    else say('The script has ended; this is its last picture.' + (said ? `\n${said}` : ''), true);
    document.body.dataset.ended = String(status);
  }

  // Loading, shown until the program's WebAssembly is in.
  function failed(why) {
    $('loading').hidden = true;
    say(`${program} could not be loaded: ${why}. Check the connection, then start again.`, true);
    $('again').hidden = false;
    document.body.dataset.failed = '1';
  }
  $('loading').hidden = false;
  $('loaded').textContent = `Loading ${program} ...`;

  const M = {
    thisProgram: program,
    encodePng,
    download,
    note,
    show(pictureBytes, pointerBytes) {
      pictureData.data.set(pictureBytes);
      pictureLayer.putImageData(pictureData, 0, 0);
      pointerData.data.set(pointerBytes);
      pointerLayer.putImageData(pointerData, 0, 0);
    },
    ended: (status, byProgram) => end(status, byProgram),
    // Also called when main first gives way to the browser, with no status;
    // a failure before the run could start (a bad script) comes only here.
    quit(status, toThrow) {
      if (status) end(status, false);
      throw toThrow;
    },
    print: (text) => console.log(text),
    printErr(text) {
      console.warn(text);
      errors.push(text);
    },
    // Nothing is typed in: a read of standard input finds its end at once,
    // never the browser's dialog.
    stdin: () => null,
    instantiateWasm(imports, receive) {
      const progress = (got, total) => {
        $('loaded').textContent = total ? `Loading ${program}: ${kilobytes(got)} of ${kilobytes(total)}`
          : `Loading ${program}: ${kilobytes(got)}`;
        if (total) Object.assign($('progress'), { max: total, value: Math.min(got, total) });
      };
      fetchProgram(new URL(`${program}.wasm`, location.href), progress)
        .then((response) => WebAssembly.instantiateStreaming(response, imports))
        .then((r) => {
          $('loading').hidden = true;
          receive(r.instance, r.module);
        }, (e) => failed(e.message || e));
      return {};
    },
    preRun: [(m) => {
      if (paceWanted !== null) m.ENV.PIXORB_PACE = paceWanted;
      // "-" alone would be standard input.
      const file = (name) => (name === '-' ? './-' : name);
      if (script) {
        m.FS.writeFile(script.name, script.bytes);
        m.ENV.PIXORB_SCRIPT = file(script.name);
      } else if (play) {
        m.FS.writeFile(play.name, play.bytes);
        m.ENV.PIXORB_PLAY = file(play.name);
      }
    }],
    playsLink: play?.link,
    played() {
      say(play.link ? 'The session from the link has been played; over to you.'
        : `The script ${play.name} has been played; over to you.`);
      document.body.dataset.played = '1';
    },
    refusedLink(why) {
      say(`${why}: the link's session is not played, and the program starts afresh.`);
    },
    session: null,
    onRuntimeInitialized() {
      running = true;
      document.body.dataset.running = '1';
      // The paces the program knows, each with the machine it stands for.
      pace.replaceChildren();
      for (const line of M.UTF8ToString(M._web_paces()).split('\n')) {
        const [name, machine] = line.split('\t');
        const option = new Option(`${name}: ${machine}`, name);
        option.selected = name === (paceWanted || 'max');
        pace.append(option);
      }
      pace.disabled = false;
    },
  };

  // A new pace takes hold at once; the address keeps it for a reload.
  pace.addEventListener('change', () => {
    if (!running || !M.ccall('web_pace', 'boolean', ['string'], [pace.value])) return;
    params.set('pace', pace.value);
    history.replaceState(null, '', `?${params}`);
    titled(pace.value);
  });

  const live = () => running && !script;
  function post(kind, col = 0, row = 0, button = 0) {
    if (!live()) return;
    M._web_post(kind, col, row, button);
    if (M.wake) M.wake();
  }
  function pixel(e) {
    const r = $('frame').getBoundingClientRect();
    const col = Math.min(319, Math.max(0, Math.floor(((e.clientX - r.left) * 320) / r.width)));
    const row = Math.min(199, Math.max(0, Math.floor(((e.clientY - r.top) * 200) / r.height)));
    return [col, row];
  }
  // Mouse, pen and touch through one path, Pointer Events. A mouse or a pen
  // moves the position and its buttons are the mask (e.buttons has the
  // driver's bits: 1 left, 2 right, 4 middle). A finger moves the position
  // where it touches and as it is dragged; a finger lifted where it came down
  // (a tap) is a click of the left button there. A drag presses nothing, so
  // that pixorb4, which any button ends, can be traced by finger; there a
  // tap asks first, in a bar under the picture.
  const frame = $('frame');
  const slop = 10; // CSS pixels a tap may wander
  const tapEnds = program === 'pixorb4';
  let buttons = 0; // the mask last posted
  let touch = null; // the finger on the picture: where it came down, and whether it has dragged
  function buttonsTo(mask) {
    for (const bit of [1, 2, 4]) {
      if ((mask & bit) !== (buttons & bit)) post(mask & bit ? 1 : 2, 0, 0, bit);
    }
    buttons = mask;
  }
  const clickLeft = () => {
    buttonsTo(buttons | 1);
    buttonsTo(buttons & ~1);
  };
  function ask() {
    if (!live()) return;
    $('confirm-text').textContent = `A tap is a press of a button, and any button ends ${program}.`;
    $('confirm-end').textContent = `end ${program}`;
    $('confirm').hidden = false;
    $('confirm-keep').focus();
  }
  const answered = () => {
    $('confirm').hidden = true;
    picture.focus({ preventScroll: true });
  };
  control('confirm-end', () => {
    answered();
    clickLeft();
  });
  control('confirm-keep', answered);
  frame.addEventListener('pointerdown', (e) => {
    if (!e.isPrimary) return;
    e.preventDefault();
    picture.focus({ preventScroll: true });
    frame.setPointerCapture(e.pointerId);
    // A finger or a pen may come down with no move before it; a mouse button
    // moves nothing, as in the window.
    if (e.pointerType !== 'mouse') post(0, ...pixel(e));
    if (e.pointerType === 'touch') touch = { x: e.clientX, y: e.clientY, dragged: false };
    else buttonsTo(e.buttons);
  });
  frame.addEventListener('pointermove', (e) => {
    if (!e.isPrimary) return;
    if (touch && Math.hypot(e.clientX - touch.x, e.clientY - touch.y) > slop) touch.dragged = true;
    post(0, ...pixel(e));
    if (e.pointerType !== 'touch') buttonsTo(e.buttons); // a second button comes as a move
  });
  const lift = (e) => {
    if (!e.isPrimary) return;
    if (e.pointerType !== 'touch') {
      buttonsTo(e.buttons);
    } else if (touch && e.type === 'pointerup') {
      // The browser may fold the last moves into the lift.
      if (Math.hypot(e.clientX - touch.x, e.clientY - touch.y) > slop) touch.dragged = true;
      post(0, ...pixel(e));
      if (!touch.dragged) {
        if (tapEnds) ask();
        else clickLeft();
      }
    }
    touch = null;
  };
  frame.addEventListener('pointerup', lift);
  frame.addEventListener('pointercancel', lift);
  frame.addEventListener('contextmenu', (e) => e.preventDefault());
  // The program has the keyboard while its picture has the focus. Tab,
  // Shift+Tab and Escape are the page's, as on any page; so are the page's
  // own keys (Alt+Enter, Print Screen), wherever the focus is.
  const pagesOwn = (e) => (e.altKey && e.key === 'Enter') || e.key === 'PrintScreen';
  picture.addEventListener('keydown', (e) => {
    if (e.key === 'Tab' || e.key === 'Escape' || pagesOwn(e) || lone.has(e.key)) return;
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();
    post(3);
  });
  // A key typed elsewhere reaches nothing: the page says where keys go.
  const typed = (e) => !e.ctrlKey && !e.metaKey && !e.altKey && !lone.has(e.key) &&
    !['Tab', 'Escape', 'Enter', ' '].includes(e.key);
  addEventListener('keydown', (e) => {
    if (me.works === 'Keys' && live() && e.target !== picture && typed(e) && !e.target.closest('select')) {
      note(`Keys go to ${program} while its picture has the focus: click it, or Tab to it.`);
    }
    if (!pagesOwn(e)) return;
    e.preventDefault();
    if (e.repeat) return;
    if (e.key === 'Enter') toggleFullscreen();
    else if (!$('save').disabled) $('save').click();
  });
  control('save', () => {
    if (!live()) return;
    M._web_save();
    if (M.wake) M.wake();
  });
  // For screens without a keyboard or a mouse; they go the same way.
  control('key', () => post(3));
  control('right', () => {
    buttonsTo(buttons | 2);
    buttonsTo(buttons & ~2);
  });
  control('any', clickLeft);
  control('record', () => {
    if (M._web_record) M._web_record();
  });
  // "Copy link": the session so far into the address, and onto the
  // clipboard when the browser allows.
  control('link', async () => {
    if (!M._web_session) return;
    let session = null;
    M.session = (bytes) => {
      session = bytes;
    };
    M._web_session();
    if (!session) return;
    let link;
    try {
      const query = new URLSearchParams({ program });
      if (params.get('pace')) query.set('pace', params.get('pace'));
      link = await sessionLink(location.href, `?${query}`, session);
    } catch (e) {
      note(e.message);
      return;
    }
    history.replaceState(null, '', link);
    try {
      await navigator.clipboard.writeText(link);
      note('link copied; it is in the address bar too');
    } catch {
      note('the link is in the address bar');
    }
  });

  try {
    const factory = (await import(`./${program}.js`)).default;
    await factory(M);
  } catch (e) {
    if (!over) failed(e.message || e);
  }
}

// The program ends by throwing out of the browser's callback that resumed it.
addEventListener('unhandledrejection', (e) => {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});
addEventListener('error', (e) => {
  if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
});

if (program === null) list();
else run();
