// What a terminal's line editing does for a program that reads lines: the
// keys typed are shown as they come, Backspace takes back the last
// character, Ctrl-U the whole line, and Enter hands the line over with its
// line end. Ctrl-D hands over what is typed without a line end, or, at the
// start of a line, ends the input: the program's next read gets nothing.
// Lines typed before the program reads them wait in order, and a read takes
// at most one line, as from a terminal.

const kEnter = '\r';
const kBackspace = '\x7f';
const kCtrlH = '\b';
const kCtrlD = '\x04';
const kCtrlU = '\x15';
const kEscape = '\x1b';
// The longest line a terminal holds, its line end included.
const kLongestLine = 4096;

export class TypedLines {
  // `echo(text)` shows what typing shows.
  constructor(echo) {
    this.echo = echo;
    this.line = [];      // characters typed since the last line was handed over
    this.ready = [];     // lines handed over and not yet read: Uint8Arrays, null for the end
    this.waiting = null;  // the read that waits for a line: {n, resolve}
    this.encoder = new TextEncoder();
  }

  // Keys as the terminal gives them: typed characters, pasted text, or the
  // sequence of one special key (arrows and the like, which do nothing here).
  key(data) {
    if (data.startsWith(kEscape)) return;
    for (const c of data) {
      if (c === kEnter) {
        this.echo('\r\n');
        this.handOver(this.text() + '\n');
      } else if (c === kBackspace || c === kCtrlH) {
        if (this.line.length) {
          this.line.pop();
          this.echo('\b \b');
        }
      } else if (c === kCtrlU) {
        this.echo('\b \b'.repeat(this.line.length));
        this.line = [];
      } else if (c === kCtrlD) {
        if (this.line.length) this.handOver(this.text());
        else this.push(null);
      } else if (c >= ' ' && this.encoder.encode(this.text() + c).length < kLongestLine) {
        this.line.push(c);
        this.echo(c);
      }
    }
  }

  // A read of at most n bytes: a Promise of the bytes, empty at the end of
  // the input.
  read(n) {
    return new Promise((resolve) => {
      this.waiting = {n, resolve};
      this.serve();
    });
  }

  text() {
    return this.line.join('');
  }

  handOver(text) {
    this.line = [];
    this.push(this.encoder.encode(text));
  }

  push(bytes) {
    this.ready.push(bytes);
    this.serve();
  }

  serve() {
    if (!this.waiting || this.ready.length === 0) return;
    const {n, resolve} = this.waiting;
    this.waiting = null;
    const head = this.ready[0];
    if (head === null || head.length <= n) {
      this.ready.shift();
      resolve(head || new Uint8Array(0));
    } else {
      // The rest of a long line waits for the next read.
      this.ready[0] = head.subarray(n);
      resolve(head.subarray(0, n));
    }
  }
}
