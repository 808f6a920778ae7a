// The host's half of the platform calls in a web page (host.h). The page
// hands the module, when it makes it,
//   numconConsole: read(n), a Promise of at most n bytes (a Uint8Array) of
//     what is typed, empty at the end of the input; write(fd, bytes), which
//     shows bytes written to standard output (1) or standard error (2);
//   numconEnvironment: the environment, variable names to values.
// The console streams are the page's terminal. A read suspends the program
// (Asyncify) until the page has a line.
mergeInto(LibraryManager.library, {
  // The page's environment is the program's.
  $numconWeb__deps: ['$numconSetEnvironment'],
  $numconWeb__postset: "numconSetEnvironment(Module['numconEnvironment'] || {});",
  $numconWeb: {},

  numcon_host_read__deps: ['$Asyncify', '$numconWeb'],
  numcon_host_read: function(fd, buf, n) {
    if (fd !== 0) return -{{{ cDefine('EBADF') }}};
    return Asyncify.handleAsync(function() {
      return Module['numconConsole'].read(n).then(function(bytes) {
        HEAPU8.set(bytes, buf);
        return bytes.length;
      });
    });
  },

  numcon_host_write: function(fd, buf, n) {
    if (fd === 0) return -{{{ cDefine('EBADF') }}};
    Module['numconConsole'].write(fd, HEAPU8.slice(buf, buf + n));
    return n;
  },

  numcon_host_is_terminal: function(fd) {
    return 1;
  },

  // The page's terminal, which no file is.
  numcon_host_identify: function(fd, words) {
    var w = words >> 2;
    HEAPU32.fill(0xffffffff, w, w + 4);
    HEAPU32[w + 4] = 2;
    return 0;
  },

  // Files in the page's memory are files.
  numcon_host_opened: function(fd) {},

  // The page's streams never refuse to wait.
  numcon_host_wait: function(fd) {
    return 0;
  },
});
