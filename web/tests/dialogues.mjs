// Dialogues typed into the programs on a terminal, for the tests of the
// page and of the programs under node, and the run of a program on a
// pseudo-terminal (script(1)) that types them as a person would.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const kBackspace = '\x7f';
const kCtrlD = '\x04';

// Each run: the program, and the lines typed, each once the program has
// shown the text before it (as a pseudo-terminal sends it, every LF after a
// CR: its output processing makes the program's CR LF into CR CR LF).
// `unit1` names the file typed at the file-name prompt, whose bytes the
// tests compare.
const kAskX = 'xn,xk,hx\r\r\n';
const kAskY = 'yn,yk,hy\r\r\n';
const kAskFile = 'UNIT 1? ';
export const kRuns = [
  {
    program: 'tabfun2',
    why: 'rows on the screen; a mistyped character taken back with Backspace',
    steps: [[kAskX, `1 2 0.55${kBackspace}\r`], [kAskY, '1 2 0.5\r']],
  },
  {
    program: 'matrix4',
    why: 'the Russian titles; the matrix over four lines; unit 1 named at the prompt',
    steps: [['X(4,4)\r\r\n', '1 2 3 4\r'], ['1 2 3 4\r\n', '0.5 -1 2 8\r'],
            ['0.5 -1 2 8\r\n', '3 0.5 7 1\r'], ['3 0.5 7 1\r\n', '2 2 2 2\r'], [kAskFile, 'm.txt\r']],
    unit1: 'm.txt',
  },
  {
    program: 'tabfun1',
    why: 'unit 1 named con: its rows on the console, under carriage control',
    steps: [[kAskX, '0 1 0.5\r'], [kAskY, '0 0 1\r'], [kAskFile, 'con\r']],
  },
  {
    program: 'tabfun2',
    why: 'Ctrl-D at the first prompt: the end of the input, F6501',
    steps: [[kAskX, kCtrlD]],
  },
  {
    program: 'tabfun1',
    why: 'a grid over all three branches into unit 1, and its colour map',
    steps: [[kAskX, '0 10 0.1\r'], [kAskY, '0 10 0.1\r'], [kAskFile, 'rows.txt\r']],
    unit1: 'rows.txt',
    screenshot: true,
  },
  {
    program: 'tabfun1',
    why: 'the million-row grid (1001 x 1001 points, 58 MB) into unit 1',
    steps: [[kAskX, '0 80 0.08\r'], [kAskY, '0 10 0.01\r'], [kAskFile, 'grid.txt\r']],
    unit1: 'grid.txt',
  },
];

const quoted = (word) => `'${word.replace(/'/g, `'\\''`)}'`;

// The program `argv` on a pseudo-terminal, in the locale C.UTF-8, in a folder
// of its own, typing the run's lines. Resolves to the whole stream, the
// stream as it was when each line was typed, the exit status and the folder,
// which the caller removes.
export function onTerminal(argv, run) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'numcon-terminal-'));
  const command = argv.map(quoted).join(' ');
  const child = spawn('script', ['-q', '-e', '-c', command, '/dev/null'],
                      {cwd: dir, env: {PATH: process.env.PATH, LC_ALL: 'C.UTF-8', TERM: 'dumb'}});
  let stream = Buffer.alloc(0);
  let cursor = 0;
  const before = [];
  child.stdout.on('data', (d) => {
    stream = Buffer.concat([stream, d]);
    while (before.length < run.steps.length) {
      const [wait, type] = run.steps[before.length];
      const at = stream.indexOf(wait, cursor);
      if (at < 0) break;
      cursor = at + Buffer.byteLength(wait);
      before.push(stream.subarray(0, cursor));
      child.stdin.write(type);
    }
  });
  const timer = setTimeout(() => child.kill(), 30000);
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (status) => {
      clearTimeout(timer);
      child.stdin.destroy();
      if (before.length < run.steps.length) {
        reject(new Error(`${command} never showed ${JSON.stringify(run.steps[before.length][0])}`));
      }
      resolve({stream, before, status, dir});
    });
  });
}
