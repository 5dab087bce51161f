// Replaces an endless spinner with an explanation when the app does not come up. It stops for good
// once the app calls __TALLYHOUR_BOOT__.ready(). Texts are inlined per language at build time.
(function () {
  var texts = __WATCHDOG_TEXTS__;
  var handle = window.__TALLYHOUR_BOOT__ || (window.__TALLYHOUR_BOOT__ = {});
  var words = texts[handle.language] || texts.de;
  var root = document.documentElement;
  var shown = null;
  var finished = false;
  var started = window.performance && performance.now ? performance.now() : 0;

  function byId(id) {
    return document.getElementById(id);
  }

  function show(kind, detail) {
    if (finished) return;
    // A specific error is worth more than "slow": once shown, only a timeout card may be replaced.
    if (shown && shown !== 'timeout') return;
    if (kind !== 'timeout' && navigator.onLine === false) kind = 'offline';
    shown = kind;
    var card = byId('boot-card');
    if (!card) return;
    byId('boot-card-title').textContent = words[kind].title;
    byId('boot-card-body').textContent = words[kind].body;
    var small = byId('boot-card-detail');
    small.textContent = detail || '';
    small.hidden = !detail;
    var reload = byId('boot-card-reload');
    reload.textContent = words.reload;
    reload.onclick = function () {
      location.reload();
    };
    card.hidden = false;
    // The spinner keeps turning while the app may still arrive; real failures stop it.
    if (kind !== 'timeout') {
      root.classList.add('boot-failed');
      if (handle.stopRotation) handle.stopRotation();
    }
  }

  function messageOf(reason) {
    if (reason && typeof reason === 'object' && typeof reason.message === 'string') return reason.message;
    return String(reason);
  }

  function failure(reason) {
    var message = messageOf(reason);
    show(/import|fetch|load|module/i.test(message) ? 'files' : 'crash', message);
  }

  function fileName(url) {
    return String(url || '').split(/[?#]/)[0].split('/').pop() || String(url || '');
  }

  function onError(event) {
    var target = event.target;
    // Resource errors do not bubble; the capture phase sees a script or style sheet that failed to load.
    if (target && target !== window && (target.tagName === 'SCRIPT' || target.tagName === 'LINK')) {
      show('files', fileName(target.src || target.href));
      return;
    }
    failure(event.error || event.message);
  }

  function onRejection(event) {
    failure(event.reason);
  }

  function onPreloadError(event) {
    show('files', messageOf(event.payload));
  }

  window.addEventListener('error', onError, true);
  window.addEventListener('unhandledrejection', onRejection);
  window.addEventListener('vite:preloadError', onPreloadError);
  var timer = setTimeout(function () {
    show('timeout', '');
  }, Math.max(0, 30000 - started));

  handle.ready = function () {
    if (finished) return;
    finished = true;
    clearTimeout(timer);
    window.removeEventListener('error', onError, true);
    window.removeEventListener('unhandledrejection', onRejection);
    window.removeEventListener('vite:preloadError', onPreloadError);
    if (handle.stopRotation) handle.stopRotation();
    root.classList.add('app-ready');
    setTimeout(function () {
      var splash = byId('boot-splash');
      if (splash && splash.parentNode) splash.parentNode.removeChild(splash);
    }, 400);
  };
})();
