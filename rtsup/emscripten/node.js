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
});
