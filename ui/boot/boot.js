// Runs inline before the first paint: theme and language come from the shell's boot record, so the
// splash already has the user's colours and speaks the user's language. Texts are inlined at build time.
(function () {
  var texts = __BOOT_TEXTS__;
  var boot = (window.__TALLYHOUR__ && window.__TALLYHOUR__.boot) || {};
  var language = Object.prototype.hasOwnProperty.call(texts, boot.language) ? boot.language : 'de';
  var theme = boot.theme === 'dark' ? 'dark' : 'light';
  var root = document.documentElement;
  root.lang = language;
  root.setAttribute('data-theme', theme);

  var lines = texts[language];
  var label = document.getElementById('boot-text');
  var index = 0;
  if (label) label.textContent = lines[0];
  // Three texts, four seconds each: the wording escalates while loading takes longer.
  var rotation = setInterval(function () {
    index = (index + 1) % lines.length;
    if (label) label.textContent = lines[index];
  }, 4000);

  window.__TALLYHOUR_BOOT__ = {
    language: language,
    theme: theme,
    stopRotation: function () {
      clearInterval(rotation);
    }
  };
})();
