// What the host libraries of both hosts (node.js, web.js) share.
mergeInto(LibraryManager.library, {
  // `variables` in place of the environment emscripten makes up (a user, a
  // home, a language of its own), before the C library reads it at start-up.
  $numconSetEnvironment__deps: ['$ENV'],
  $numconSetEnvironment: function(variables) {
    ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_'].forEach(function(name) {
      ENV[name] = undefined;
    });
    Object.assign(ENV, variables);
  },
});
