// Under node the program sees the process's environment and umask
// (emscripten's own starts at 0777), and gets the same PNG encoder as the
// page before it starts.
Module['preRun'] = [function () {
  Object.assign(ENV, process.env);
  SYSCALLS.umask = process.umask();
  addRunDependency('png');
  import('@PIXORB_PNG_JS@').then(
    (png) => {
      Module['encodePng'] = png.encodePng;
      removeRunDependency('png');
    },
    (error) => {
      err('cannot load the PNG encoder: ' + error);
      process.exit(1);
    });
}];
