// Runs before the game's main. The player's data folder (/data) lives in the browser's IndexedDB:
// it is read in before main starts, and written back after every change to a file in it. Each
// change asks for one sync at the end of the current turn of the page, by which time the write
// that made it (a preference store commit runs start to end in one turn) is whole.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var DATA = '/data';
  // The command line: the data folder, then `?args=...` of the address (space separated), so a
  // link can open a screen the way the desktop build's options do.
  var args = ['--data-dir', DATA];
  if (typeof location !== 'undefined') {
    var extra = new URLSearchParams(location.search).get('args');
    if (extra) args = args.concat(extra.split(' ').filter(function (a) { return a.length > 0; }));
  }
  Module['arguments'] = args;

  // Each frame's time in milliseconds, and when the first was drawn (ms since the page began).
  Module['swerveFrames'] = [];
  Module['swerveFirstFrameAt'] = 0;
  Module['swerveFrameDone'] = function (ms) {
    var frames = Module['swerveFrames'];
    if (frames.length === 0) Module['swerveFirstFrameAt'] = performance.now();
    if (frames.length >= 20000) frames.splice(0, 10000);
    frames.push(ms);
  };

  var syncQueued = false;
  var syncRunning = false;
  var syncAgain = false;
  function runSync() {
    syncQueued = false;
    // One sync at a time; changes made meanwhile get the next one.
    if (syncRunning) { syncAgain = true; return; }
    syncRunning = true;
    FS.syncfs(false, function (err) {
      syncRunning = false;
      if (err) console.warn('swerve: saving to the browser storage failed: ' + err);
      if (syncAgain) { syncAgain = false; queueSync(); }
    });
  }
  function queueSync() {
    if (syncQueued) return;
    syncQueued = true;
    setTimeout(runSync, 0);
  }
  // True when every change to the data folder is in the browser's storage.
  Module['swerveSaved'] = function () { return !syncQueued && !syncRunning && !syncAgain; };
  function inData(path) { return path === DATA || path.indexOf(DATA + '/') === 0; }

  // Every change to a file under the data folder goes through one of these (the C library's
  // write, unlink, rename... end in them), so each is wrapped to ask for a sync.
  function watchData() {
    function wrap(name, pathsOf) {
      var original = FS[name];
      FS[name] = function () {
        var result = original.apply(this, arguments);
        var paths = pathsOf.apply(null, arguments);
        for (var i = 0; i < paths.length; ++i) {
          if (typeof paths[i] === 'string' && inData(paths[i])) { queueSync(); break; }
        }
        return result;
      };
    }
    function streamPath(stream) { return stream && stream.path ? stream.path : ''; }
    wrap('write', function (stream) { return [streamPath(stream)]; });
    wrap('ftruncate', function (fd) { var s = FS.getStream(fd); return [streamPath(s)]; });
    // Opening with O_TRUNC passes the file's node, not its path; the write that follows is seen.
    wrap('truncate', function (target) { return [target]; });
    wrap('unlink', function (path) { return [path]; });
    wrap('rmdir', function (path) { return [path]; });
    wrap('mkdir', function (path) { return [path]; });
    wrap('rename', function (from, to) { return [from, to]; });
  }

  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdir(DATA);
    FS.mount(IDBFS, {}, DATA);
    addRunDependency('swerve-data');
    FS.syncfs(true, function (err) {
      if (err) console.warn('swerve: the saved data could not be read: ' + err);
      watchData();
      removeRunDependency('swerve-data');
    });
  });
})();
