// Runs the programs of the WebAssembly build under node on every run that the
// native build's end-to-end tests made through pipes or on a terminal, and
// compares what they do with what the native programs did, byte for byte:
// standard output (on a terminal the whole stream, echo included), standard
// error, the exit status, and every file of the working folder (unit 1's
// among them) after the run.
//
// The native test build keeps one record per run (tests/support/run_record.h).
// Usage: node replay_runs.mjs RECORDS NATIVE_BUILD WASM_BUILD
// Exits 0 when every run agrees, 1 when one does not; skips (skip.mjs) when
// there is no record newer than the native programs to replay.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {skip} from './skip.mjs';

const [records, nativeBuild, wasmBuild] = process.argv.slice(2).map((p) => path.resolve(p));

// Runs that cannot agree on this host, by design, each with the reason.
const kHostDifferences = [
  {
    why: 'an argument or variable that is not UTF-8: node takes them as text',
    applies: (r) => r.args.some((a) => text(a) === null) ||
                    Object.entries(r.environment).some(([k, v]) => text(k) === null || text(v) === null),
  },
  {
    why: 'an integer division by zero traps only on x86: WebAssembly ends the module',
    applies: (r) => r.program.endsWith('console_driver') && r.args.includes('div0'),
  },
  {
    why: 'no signals reach a program here',
    applies: (r) => r.signal !== 0,
  },
];

const bytes = (s) => Buffer.from(s, 'latin1');
const inDir = (s, dir) => s.split('@DIR@').join(dir);
// The text whose UTF-8 form is these bytes, or null when they are not UTF-8.
function text(s) {
  const t = bytes(s).toString('utf8');
  return Buffer.from(t, 'utf8').equals(bytes(s)) ? t : null;
}

function loadRecords() {
  const runs = [];
  const skipped = new Map();
  const differences = new Map();
  let stale = 0;
  for (const name of fs.readdirSync(records).filter((n) => n.endsWith('.json'))) {
    const file = path.join(records, name);
    const r = JSON.parse(fs.readFileSync(file, 'latin1'));
    const native = path.join(nativeBuild, r.program);
    // A record older than its program was made by an earlier build.
    if (!fs.existsSync(native) || fs.statSync(file).mtimeMs < fs.statSync(native).mtimeMs) {
      ++stale;
      continue;
    }
    r.wasm = path.join(wasmBuild, r.program + '.js');
    if (!fs.existsSync(r.wasm)) {
      skipped.set(r.program, (skipped.get(r.program) || 0) + 1);
      continue;
    }
    const difference = kHostDifferences.find((d) => d.applies(r));
    if (difference) {
      differences.set(difference.why, (differences.get(difference.why) || 0) + 1);
      continue;
    }
    r.file = name;
    runs.push(r);
  }
  return {runs, skipped, differences, stale};
}

// Runs `work` with `dir` as the working folder: names below it may be longer
// than an absolute path may be. Synchronous, so no other run sees the change.
function within(dir, work) {
  const home = process.cwd();
  process.chdir(dir);
  try {
    return work();
  } finally {
    process.chdir(home);
  }
}

// The folder as the record has it: relative path to {folder, mode, bytes}.
// Names are bytes, as the record's strings are (Latin-1).
function makeFolder(dir, entries) {
  within(dir, () => {
    const names = Object.keys(entries).sort();
    for (const name of names) {
      const e = entries[name];
      if (e.folder) fs.mkdirSync(bytes(name), {recursive: true});
      else fs.writeFileSync(bytes(name), bytes(e.bytes));
    }
    // Modes last, deepest first, so that a read-only folder is filled first.
    for (const name of names.reverse()) fs.chmodSync(bytes(name), entries[name].mode);
  });
}

// The entries of the folder `prefix` (bytes, '' for the working folder),
// their names as bytes below the working folder.
function entries(prefix) {
  return fs.readdirSync(prefix.length ? prefix : '.', {withFileTypes: true, encoding: 'buffer'})
      .map((entry) => ({entry, name: Buffer.concat([prefix, entry.name])}));
}
const below = (name) => Buffer.concat([name, Buffer.from('/')]);

function readFolder(dir) {
  const into = {};
  const walk = (prefix) => {
    for (const {entry, name} of entries(prefix)) {
      const mode = fs.lstatSync(name).mode & 0o7777;
      if (entry.isDirectory()) {
        into[name.toString('latin1')] = {folder: true, mode, bytes: ''};
        walk(below(name));
      } else {
        const content = entry.isFile() ? fs.readFileSync(name).toString('latin1') : '(not a file)';
        into[name.toString('latin1')] = {folder: false, mode, bytes: content};
      }
    }
  };
  within(dir, () => walk(Buffer.alloc(0)));
  return into;
}

function removeFolder(dir) {
  const remove = (prefix) => {
    for (const {entry, name} of entries(prefix)) {
      if (entry.isDirectory()) {
        fs.chmodSync(name, 0o700);
        remove(below(name));
        fs.rmdirSync(name);
      } else {
        fs.unlinkSync(name);
      }
    }
  };
  within(dir, () => remove(Buffer.alloc(0)));
  fs.rmdirSync(dir);
}

function environmentIn(r, dir) {
  const environment = {};
  for (const [k, v] of Object.entries(r.environment)) environment[text(k)] = text(inDir(v, dir));
  return environment;
}

// A run through pipes: standard input from the record, output and error
// collected apart. Node's own pipes to a child are sockets, which a program
// opening /dev/stdout and the like cannot open as the harness's pipes, so a
// shell puts real pipes between (cat on each side) and keeps the status.
const kThroughPipes =
    'cat -- "$0" | { { "$@"; echo $? >"$STATUS"; } 2>&1 1>&3 3>&- | cat >&2; } 3>&1 | cat';

function runPiped(r, dir) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'numcon-replay-'));
  const input = path.join(scratch, 'stdin'), statusFile = path.join(scratch, 'status');
  fs.writeFileSync(input, bytes(inDir(r.stdin, dir)));
  return new Promise((resolve) => {
    const child = spawn('/bin/sh', ['-c', kThroughPipes, input, process.execPath, r.wasm,
                                    ...r.args.map((a) => text(inDir(a, dir)))],
                        {cwd: dir, env: {...environmentIn(r, dir), STATUS: statusFile},
                         stdio: ['ignore', 'pipe', 'pipe']});
    const out = [], err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('close', () => {
      const said = fs.existsSync(statusFile) ? fs.readFileSync(statusFile, 'utf8').trim() : '';
      fs.rmSync(scratch, {recursive: true, force: true});
      const status = said === '' ? -1 : Number(said);
      // A shell reports a death by a signal as 128 and the signal.
      resolve({out: Buffer.concat(out), err: Buffer.concat(err), status, signal: 0});
    });
  });
}

// The terminal the native tests give a program (the harness's run_pty): line
// editing and echo, Enter's CR as the line end, no output processing, no
// signal characters, bytes as they are.
const kTerminalSettings = [
  '-brkint', '-ignpar', '-istrip', '-inlcr', '-igncr', 'icrnl', '-ixon', '-ixoff', '-iuclc', '-ixany',
  '-imaxbel', '-iutf8', '-opost', '-isig', 'icanon', '-iexten', 'echo', 'echoe', 'echok', '-echonl',
  '-noflsh', '-echoctl', '-echoprt', '-echoke', '-tostop', 'eof', '^D', 'erase', '^?', 'kill', '^U',
];
const kTerminalReady = 'numcon terminal ready\n';
const quoted = (word) => `'${word.replace(/'/g, `'\\''`)}'`;

// A run on a pseudo-terminal (script(1)) set up as the harness's, standard
// error into a file: each step typed once its awaited bytes have come after
// the last match, as run_pty types them.
function runOnTerminal(r, dir) {
  const errFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'numcon-replay-')), 'err');
  const command = [
    `stty ${kTerminalSettings.map(quoted).join(' ')}`,
    `printf ${quoted(kTerminalReady)}`,
    `exec ${[process.execPath, r.wasm, ...r.args.map((a) => text(inDir(a, dir)))].map(quoted).join(' ')} 2>${quoted(errFile)}`,
  ].join(' && ');
  const steps = r.terminal.map((s) => ({wait: bytes(inDir(s.wait, dir)), type: bytes(inDir(s.type, dir))}));
  return new Promise((resolve) => {
    const child = spawn('script', ['-q', '-e', '-c', command, '/dev/null'], {cwd: dir, env: environmentIn(r, dir)});
    let stream = Buffer.alloc(0), start = -1, cursor = 0, step = 0;
    child.stdout.on('data', (d) => {
      stream = Buffer.concat([stream, d]);
      if (start < 0) {
        const at = stream.indexOf(kTerminalReady);
        if (at < 0) return;
        start = cursor = at + kTerminalReady.length;
      }
      while (step < steps.length) {
        const at = steps[step].wait.length ? stream.indexOf(steps[step].wait, cursor) : cursor;
        if (at < 0) break;
        cursor = at + steps[step].wait.length;
        child.stdin.write(steps[step++].type);
      }
    });
    child.stdin.on('error', () => {});
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
    child.on('close', (status) => {
      clearTimeout(timer);
      const err = fs.existsSync(errFile) ? fs.readFileSync(errFile) : Buffer.alloc(0);
      fs.rmSync(path.dirname(errFile), {recursive: true, force: true});
      resolve({out: start < 0 ? stream : stream.subarray(start), err, status: status ?? -1, signal: 0});
    });
  });
}

// Where two byte strings first differ, with a little of each around it.
function firstDifference(want, got) {
  let i = 0;
  while (i < want.length && i < got.length && want[i] === got[i]) ++i;
  const show = (b) => JSON.stringify(b.subarray(Math.max(0, i - 20), i + 40).toString('latin1'));
  return `at byte ${i} of ${want.length} (native) and ${got.length} (node): ` +
         `native ${show(want)}, node ${show(got)}`;
}

async function replay(r) {
  const dir = fs.mkdtempSync('/tmp/rtsup_e2e_');  // as long as the native run's folder
  try {
    makeFolder(dir, r.before);
    const got = await (r.terminal ? runOnTerminal(r, dir) : runPiped(r, dir));
    const faults = [];
    const compare = (what, want, have) => {
      if (!want.equals(have)) faults.push(`${what} differs ${firstDifference(want, have)}`);
    };
    compare('standard output', bytes(inDir(r.out, dir)), got.out);
    compare('standard error', bytes(inDir(r.err, dir)), got.err);
    if (got.status !== r.status || got.signal !== r.signal) {
      faults.push(`ended with status ${got.status} signal ${got.signal}, ` +
                  `native status ${r.status} signal ${r.signal}`);
    }
    const after = readFolder(dir);
    for (const name of new Set([...Object.keys(r.after), ...Object.keys(after)])) {
      const want = r.after[name], have = after[name];
      const shown = name.length > 60 ? `${name.slice(0, 25)}...${name.slice(-25)}` : name;
      if (!want || !have) {
        faults.push(`${shown} ${want ? 'is missing' : 'is there, natively not'}`);
      } else if (want.folder !== have.folder || want.mode !== have.mode) {
        faults.push(`${shown}: mode ${have.mode.toString(8)}, native ${want.mode.toString(8)}`);
      } else {
        compare(shown, bytes(want.bytes), bytes(have.bytes));
      }
    }
    return faults;
  } finally {
    removeFolder(dir);
  }
}

const {runs, skipped, differences, stale} = loadRecords();
for (const [program, n] of skipped) console.log(`not built for WebAssembly: ${program} (${n} runs)`);
for (const [why, n] of differences) console.log(`left out, ${why}: ${n} runs`);
if (stale) console.log(`left out, made before the native programs were last built: ${stale} runs`);
if (runs.length === 0) skip(`no run to replay in ${records}: run the native tests first (cmake --workflow --preset ci)`);

let failed = 0, next = 0;
async function worker() {
  while (next < runs.length) {
    const r = runs[next++];
    const faults = await replay(r);
    if (faults.length) {
      ++failed;
      const args = JSON.stringify(r.args);
      const shown = args.length > 100 ? `${args.slice(0, 60)}...(${args.length} bytes)` : args;
      console.log(`FAIL ${r.test} (${r.file}): ${r.program} ${shown}`);
      for (const f of faults) console.log(`  ${f}`);
    }
  }
}
await Promise.all(Array.from({length: Math.max(1, Math.min(8, os.cpus().length))}, worker));
console.log(`${runs.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
