// The page: a terminal, the choice of a program and its run. Each run is a
// fresh instance of the program's module (every variable zero at the start,
// an empty file system): its standard input is what is typed in the
// terminal, line by line; standard output and error show there. When it
// ends, the files it made (unit 1's) are offered for download, and tabfun1's
// table is drawn as a colour map.
import {Terminal} from './xterm/xterm.js';
import {drawColourMap} from './colour_map.js';
import {TypedLines} from './terminal_input.js';

// The factories the programs' scripts define.
const kPrograms = {
  tabfun1: () => globalThis.numcon_tabfun1,
  tabfun2: () => globalThis.numcon_tabfun2,
  matrix4: () => globalThis.numcon_matrix4,
};
// The programs see a UTF-8 terminal, so the console writes their code page
// 866 texts as UTF-8, which the terminal shows.
const kEnvironment = {LANG: 'C.UTF-8'};
// Where the program runs; its files go here unless it names another folder.
const kHome = '/home/web_user';
// Folders of the file system that hold no file of the program's.
const kSystemFolders = new Set(['/dev', '/proc']);

const $ = (id) => document.getElementById(id);

const terminal = new Terminal({
  cols: 80,
  rows: 24,
  scrollback: 5000,
  cursorBlink: true,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", monospace',
  fontSize: 15,
  theme: {background: '#1e1e1e', foreground: '#e6e6e6'},
});
terminal.open($('terminal'));
terminal.write('Choose a program and press Run.\r\n');
// For a script that drives the page: what the terminal shows.
globalThis.numconTerminal = terminal;

let current = null;  // the run that the keys go to
terminal.onData((data) => {
  if (current) current.input.key(data);
});

// An exit ends the module by throwing its ExitStatus out of the program's
// last resumption: that is how the run ends, not an error of the page.
globalThis.addEventListener('unhandledrejection', (e) => {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});
globalThis.addEventListener('error', (e) => {
  if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
});

function statusText(name, status) {
  if (status === 0) return `${name} ended normally (status 0).`;
  if (status === 1) return `${name} stopped with a run-time error (status 1).`;
  if (status > 128 && status < 141) return `${name} stopped with a floating-point error (status ${status}).`;
  return `${name} ended with status ${status}.`;
}

// Every regular file below `folder`.
function filesBelow(FS, folder, into = []) {
  for (const name of FS.readdir(folder)) {
    if (name === '.' || name === '..') continue;
    const path = folder === '/' ? `/${name}` : `${folder}/${name}`;
    if (kSystemFolders.has(path)) continue;
    const mode = FS.stat(path).mode;
    if (FS.isDir(mode)) filesBelow(FS, path, into);
    else if (FS.isFile(mode)) into.push(path);
  }
  return into;
}

function offerFiles(name, FS) {
  const list = $('downloads');
  for (const old of list.querySelectorAll('a')) URL.revokeObjectURL(old.href);
  list.replaceChildren();
  const paths = filesBelow(FS, '/');
  for (const path of paths) {
    const bytes = FS.readFile(path);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.download = path.slice(path.lastIndexOf('/') + 1);
    link.textContent = `${link.download} (${bytes.length} bytes)`;
    const item = document.createElement('li');
    item.append('Download ', link);
    list.append(item);
  }
  $('files').hidden = paths.length === 0;
  if (name === 'tabfun1' && paths.length) {
    const drawn = drawColourMap($('map'), FS.readFile(paths[0]));
    if (drawn) {
      const scale = $('scale');
      scale.replaceChildren(drawn.title);
      if (drawn.key) {
        const swatch = document.createElement('span');
        swatch.className = 'swatch';
        swatch.style.background = drawn.key[1];
        scale.append(' · ', swatch, ` ${drawn.key[0]}`);
      }
      $('picture').hidden = false;
    }
  }
}

function finished(run, status) {
  if (current === run) current = null;
  $('status').textContent = statusText(run.name, status);
  offerFiles(run.name, run.module.FS);
}

async function start(name) {
  if (current) current.attached = false;  // a run left waiting shows nothing more
  $('files').hidden = true;
  $('picture').hidden = true;
  terminal.reset();
  const run = {name, attached: true, input: new TypedLines((text) => terminal.write(text))};
  run.module = {
    arguments: [],
    numconEnvironment: kEnvironment,
    numconConsole: {
      read: (n) => run.input.read(n),
      write: (fd, bytes) => {
        if (run.attached) terminal.write(bytes);
      },
    },
    preRun: [(m) => m.FS.chdir(kHome)],
    onExit: (status) => {
      if (run.attached) finished(run, status);
    },
    onAbort: (what) => {
      if (run.attached) $('status').textContent = `${name} stopped: ${what}`;
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  current = run;
  $('status').textContent = `${name} is running.`;
  terminal.focus();
  await kPrograms[name]()(run.module);
}

$('run').addEventListener('click', () => start($('program').value));
