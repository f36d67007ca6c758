// Runs before the game's main: the page around the game. Sections: the command line / the
// servers / frames /
// one tab at a time / the data folder in IndexedDB / sound / the text box / a hidden page.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var DATA = '/data';
  // ---- the command line ------------------------------------------------------------------------
  // The data folder, then `?args=...` of the address (space separated), so a link can open a
  // screen the way the desktop build's options do.
  var args = ['--data-dir', DATA];
  if (typeof location !== 'undefined') {
    var extra = new URLSearchParams(location.search).get('args');
    if (extra) args = args.concat(extra.split(' ').filter(function (a) { return a.length > 0; }));
  }
  Module['arguments'] = args;
  function call(name, types, values) {
    try { return Module.ccall(name, types.ret, types.args, values); } catch (e) { console.warn('swerve: ' + name + ': ' + e); }
    return undefined;
  }

  // ---- the servers ----------------------------------------------------------------------------
  // Where the room server and the online service are: the address's --server and --cloud, else
  // config.json beside the page ({"server": "ws://HOST:PORT", "cloud": "http://HOST:PORT"}), else
  // neither (the computer opponent and the service in the browser's own storage). The array is
  // the one the runtime already holds, so it is added to in place before main runs.
  function readConfig() {
    if (typeof fetch === 'undefined') return;
    addRunDependency('swerve-config');
    fetch('config.json', { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (config) {
        if (!config || typeof config !== 'object') return;
        [['server', '--server'], ['cloud', '--cloud']].forEach(function (pair) {
          var value = config[pair[0]];
          if (typeof value === 'string' && value.length > 0 && args.indexOf(pair[1]) < 0) args.push(pair[1], value);
        });
      })
      .catch(function () { /* no file, or offline: the page has no servers */ })
      .then(function () { removeRunDependency('swerve-config'); });
  }

  // ---- frames ----------------------------------------------------------------------------------
  // Each frame's time in milliseconds, and when the first was drawn (ms since the page began).
  Module['swerveFrames'] = [];
  Module['swerveFirstFrameAt'] = 0;
  var firstFrameWaiters = [];
  Module['swerveFrameDone'] = function (ms) {
    var frames = Module['swerveFrames'];
    if (frames.length === 0) {
      Module['swerveFirstFrameAt'] = performance.now();
      var waiters = firstFrameWaiters;
      firstFrameWaiters = [];
      waiters.forEach(function (f) { setTimeout(f, 0); });
    }
    if (frames.length >= 20000) frames.splice(0, 10000);
    frames.push(ms);
  };
  function afterFirstFrame(f) {
    if (Module['swerveFrames'].length > 0) setTimeout(f, 0); else firstFrameWaiters.push(f);
  }
  Module['swerveAfterFirstFrame'] = afterFirstFrame;

  // The page's own texts (the loading bar) follow the language the game shows.
  Module['swerveLanguage'] = function (code) {
    try { localStorage.setItem('swerve-language', code); } catch (e) { /* storage refused: the browser's language */ }
  };

  // ---- one tab at a time -----------------------------------------------------------------------
  // Two tabs writing one data folder would each copy their own over the other's: the older tab's
  // copy would undo a match played in the newer one. The first tab holds a Web Lock for as long as
  // it is open; a tab that finds it held runs the game to show, in the player's language, that the
  // game is open elsewhere, never writes, and reloads to play once the lock comes free. Besides,
  // every copy to the browser's storage counts a generation (in localStorage, which all tabs
  // share): a tab whose generation is behind the stored one has an older copy, and stops writing
  // instead of putting it over the newer one (a browser without Web Locks, or a lock lost).
  var LOCK = 'swerve-data';
  var GENERATION = 'swerve-data-generation';
  var writable = true;
  var elsewhere = false;
  var generation = null;
  function storedGeneration() {
    try { var v = localStorage.getItem(GENERATION); return v === null ? null : Number(v); } catch (e) { return undefined; }
  }
  function openElsewhere(why) {
    if (elsewhere) return;
    console.warn('swerve: ' + why + '; this tab does not write');
    elsewhere = true;
    writable = false;
    afterFirstFrame(function () { call('swerve_open_elsewhere', { args: [] }, []); });
  }
  Module['swerveWritable'] = function () { return writable; };
  function holdTheTab(done) {
    if (typeof navigator === 'undefined' || !navigator.locks || !navigator.locks.request) {
      console.warn('swerve: this browser has no Web Locks; only the saved generation keeps tabs apart');
      done();
      return;
    }
    navigator.locks.request(LOCK, { ifAvailable: true }, function (lock) {
      if (lock) {
        done();
        return new Promise(function () {});  // held until the tab goes
      }
      openElsewhere('the game is open in another tab');
      done();
      // Once the other tab is gone, this one plays: a fresh start reads what that tab saved.
      navigator.locks.request(LOCK, function () { location.reload(); return new Promise(function () {}); });
      return undefined;
    }).catch(function (e) { console.warn('swerve: the tab lock failed: ' + e); done(); });
  }

  // ---- the data folder in IndexedDB ------------------------------------------------------------
  // The player's data folder (/data) is read in before main starts, and written back after every
  // change to a file in it. Each change asks for one sync at the end of the current turn of the
  // page, by which time the write that made it (a preference store commit runs start to end in one
  // turn) is whole. When the browser clears the storage under a running game, the copy fails: the
  // store is opened afresh and the whole folder, which the game still holds, is written to it, and
  // the player is told once.
  var syncQueued = false;
  var syncRunning = false;
  var syncAgain = false;
  var syncFailed = false;
  var syncs = 0;
  var lostNoticed = false;
  function afterSync(err, retried) {
    if (err && !retried) {
      // The browser closes the database of a cleared origin; IDBFS would keep using it.
      console.warn('swerve: saving to the browser storage failed (' + err + '); opening it again');
      if (IDBFS.dbs) delete IDBFS.dbs[DATA];
      FS.syncfs(false, function (again) {
        afterSync(again, true);
        if (!again && !lostNoticed) {
          lostNoticed = true;
          call('swerve_storage_lost', { args: [] }, []);
        }
      });
      return;
    }
    syncRunning = false;
    syncFailed = !!err;
    if (err) console.warn('swerve: saving to the browser storage failed: ' + err);
    if (syncAgain || err) { syncAgain = false; if (!err) queueSync(); }
  }
  function runSync() {
    syncQueued = false;
    if (!writable) return;
    // One sync at a time; changes made meanwhile get the next one.
    if (syncRunning) { syncAgain = true; return; }
    var stored = storedGeneration();
    if (stored !== undefined && stored !== null && generation !== null && stored > generation) {
      openElsewhere('another tab saved a newer copy');
      return;
    }
    generation = (generation || 0) + 1;
    try { localStorage.setItem(GENERATION, String(generation)); } catch (e) { /* no localStorage: no guard */ }
    syncRunning = true;
    ++syncs;
    FS.syncfs(false, function (err) { afterSync(err, false); });
  }
  function queueSync() {
    if (syncQueued || !writable) return;
    syncQueued = true;
    setTimeout(runSync, 0);
  }
  // True when every change to the data folder is in the browser's storage.
  Module['swerveSaved'] = function () { return writable && !syncQueued && !syncRunning && !syncAgain && !syncFailed; };
  // How many copies this tab has written to the browser's storage.
  Module['swerveSyncs'] = function () { return syncs; };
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
    readConfig();
    FS.mkdir(DATA);
    FS.mount(IDBFS, {}, DATA);
    addRunDependency('swerve-data');
    holdTheTab(function () {
      // Read before the game starts, so the generation read is the one of the copy read.
      var stored = storedGeneration();
      generation = typeof stored === 'number' ? stored : null;
      FS.syncfs(true, function (err) {
        if (err) console.warn('swerve: the saved data could not be read: ' + err);
        watchData();
        removeRunDependency('swerve-data');
      });
    });
  });

  // ---- sound -----------------------------------------------------------------------------------
  // A browser starts sound only in answer to a gesture that counts as one (a touch's end, a click,
  // a key; not a touch's start). SDL's own resume listens once, to a touch's start among others,
  // so it fails and is gone. These listen to the gestures that count for the whole run: a phone
  // also stops a page's sound on its own (a call, the page in the background), and the next
  // gesture starts it again.
  var GESTURES = ['touchend', 'click', 'keydown', 'pointerup', 'mouseup'];
  function resumeSound() {
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    if (!ctx || ctx.state === 'running' || ctx.state === 'closed' || !ctx.resume) return;
    ctx.resume().catch(function (e) { console.warn('swerve: sound could not start: ' + e); });
  }
  if (typeof window !== 'undefined') {
    GESTURES.forEach(function (g) { window.addEventListener(g, resumeSound, true); });
  }

  // ---- the text box ----------------------------------------------------------------------------
  // A phone opens its keyboard, and an input method types, only into a real text box. While the
  // game edits a field, one (invisible: the game draws the text) stands under that field with the
  // focus; what happens in it goes to the game as the field's own edits (see BrowserPage.cpp).
  function makeTextBox() {
    var box = document.createElement('input');
    box.id = 'swerve-text';
    box.type = 'text';
    box.autocomplete = 'off';
    box.spellcheck = false;
    box.setAttribute('autocapitalize', 'off');
    box.setAttribute('autocorrect', 'off');
    box.setAttribute('enterkeyhint', 'done');
    box.setAttribute('aria-hidden', 'true');
    // 16 px: a phone zooms the page into a box with a smaller font.
    box.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;margin:0;' +
      'font-size:16px;color:transparent;background:transparent;caret-color:transparent;outline:none;z-index:-1;';
    var composing = false;
    var base = '';
    var letGo = false;  // the game ends the edit itself
    function send(composition) { call('swerve_text_changed', { args: ['string', 'string'] }, [composing ? base : box.value, composition]); }
    box.addEventListener('compositionstart', function () {
      composing = true;
      // What the box holds without the part being composed (which replaces the selection).
      var start = box.selectionStart === null ? box.value.length : box.selectionStart;
      var end = box.selectionEnd === null ? start : box.selectionEnd;
      base = box.value.slice(0, start) + box.value.slice(end);
    });
    box.addEventListener('compositionupdate', function (e) { send(e.data || ''); });
    box.addEventListener('compositionend', function () { composing = false; send(''); });
    box.addEventListener('input', function (e) { if (!composing && !e.isComposing) send(''); });
    box.addEventListener('blur', function () {
      if (letGo) return;
      composing = false;
      call('swerve_text_blurred', { args: [] }, []);
    });
    // SDL listens to the keys on the window: what is typed here must reach the game only once.
    ['keydown', 'keypress', 'keyup'].forEach(function (type) {
      box.addEventListener(type, function (e) {
        e.stopPropagation();
        if (type === 'keydown' && (e.key === 'Enter' || e.keyCode === 13) && !composing) {
          e.preventDefault();
          call('swerve_text_submit', { args: [] }, []);
        }
      });
    });
    document.body.appendChild(box);
    return {
      focus: function (x, y, w, h, text) {
        var canvas = Module['canvas'];
        var rect = canvas.getBoundingClientRect();
        var sx = rect.width / (canvas.width || rect.width), sy = rect.height / (canvas.height || rect.height);
        box.style.left = (rect.left + x * sx) + 'px';
        box.style.top = (rect.top + y * sy) + 'px';
        box.style.width = Math.max(1, w * sx) + 'px';
        box.style.height = Math.max(1, h * sy) + 'px';
        box.value = text;
        composing = false;
        box.focus({ preventScroll: true });
        box.setSelectionRange(text.length, text.length);
      },
      blur: function () { composing = false; letGo = true; box.blur(); letGo = false; box.value = ''; },
      set: function (text) { if (!composing) box.value = text; },
      composing: function () { return composing; },
    };
  }
  if (typeof document !== 'undefined') {
    if (document.body) Module['swerveTextBox'] = makeTextBox();
    else document.addEventListener('DOMContentLoaded', function () { Module['swerveTextBox'] = makeTextBox(); });
  }

  // ---- a hidden page ---------------------------------------------------------------------------
  // A hidden page runs no frames: the game pauses a match against the computer, and gives up a
  // networked one that stays hidden past Module.swerveHiddenForfeitSeconds (see BrowserPage.h).
  var hiddenTimer = null;
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', function () {
      if (!Module['calledRun']) return;
      var visible = document.visibilityState === 'visible';
      call('swerve_page_visible', { args: ['number'] }, [visible ? 1 : 0]);
      if (hiddenTimer !== null) { clearTimeout(hiddenTimer); hiddenTimer = null; }
      if (!visible && Module['swerveHiddenForfeitSeconds']) {
        hiddenTimer = setTimeout(function () {
          hiddenTimer = null;
          call('swerve_page_hidden_long', { args: [] }, []);
        }, Module['swerveHiddenForfeitSeconds'] * 1000);
      }
    });
  }
})();
