// The host's half of the platform calls under node (host.h): the console
// streams are node's own descriptors 0, 1 and 2, the environment is the
// process's, and node tells which stream is a terminal.
mergeInto(LibraryManager.library, {
  // The process's environment is the program's.
  $numconNode__deps: ['$ERRNO_CODES', '$numconSetEnvironment'],
  $numconNode__postset: 'numconSetEnvironment(process.env);',
  $numconNode: {
    // The negative errno of a failed call of node's: its code by name.
    failure: function(e) {
      var code = e && e.code && ERRNO_CODES[e.code];
      return -(code || {{{ cDefine('EIO') }}});
    },
  },

  numcon_host_read__deps: ['$numconNode'],
  numcon_host_read: function(fd, buf, n) {
    try {
      return require('fs').readSync(fd, HEAPU8, buf, n, null);
    } catch (e) {
      return numconNode.failure(e);
    }
  },

  numcon_host_write__deps: ['$numconNode'],
  numcon_host_write: function(fd, buf, n) {
    try {
      return require('fs').writeSync(fd, HEAPU8, buf, n, null);
    } catch (e) {
      return numconNode.failure(e);
    }
  },

  numcon_host_is_terminal__deps: ['$numconNode'],
  numcon_host_is_terminal: function(fd) {
    try {
      require('fs').fstatSync(fd);
    } catch (e) {
      return numconNode.failure(e);
    }
    return require('tty').isatty(fd) ? 1 : 0;
  },

  numcon_host_identify__deps: ['$numconNode'],
  numcon_host_identify: function(fd, words) {
    var st;
    try {
      st = require('fs').fstatSync(fd);
    } catch (e) {
      return numconNode.failure(e);
    }
    // As the C library's stat gives them for a file: the device's low word,
    // the file number whole (a double holds it exactly up to 2^53).
    var w = words >> 2;
    HEAPU32[w] = st.dev >>> 0;
    HEAPU32[w + 1] = 0;
    HEAPU32[w + 2] = st.ino >>> 0;
    HEAPU32[w + 3] = Math.floor(st.ino / 4294967296) >>> 0;
    HEAPU32[w + 4] = st.isFile() ? 0 : st.isFIFO() ? 1 : 2;
    return 0;
  },

  // Node's file layer reads and writes at a position, as in a file: a pipe,
  // a FIFO or a device opened by name takes none, so its calls go on at
  // where the descriptor is.
  numcon_host_opened__deps: ['$FS', '$numconNode'],
  numcon_host_opened: function(fd) {
    var stream = FS.getStream(fd);
    if (stream && stream.nfd !== undefined && !require('fs').fstatSync(stream.nfd).isFile()) {
      stream.seekable = false;
    }
  },

  // Node has no poll of a descriptor that it calls synchronously: a short
  // sleep, then the caller tries again.
  numcon_host_wait: function(fd) {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 10);
    return 0;
  },
});
