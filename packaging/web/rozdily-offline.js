// Installs the page's service worker, which keeps the game for offline play, once the program runs.
'use strict';

(function () {
  // Without service workers (an old browser, a page not served securely) the page loads from the
  // server each time, as it would without this script.
  if (!('serviceWorker' in navigator) || !window.isSecureContext)
    return;
  const body = document.body;

  // Registered once the program runs or the page has failed: its files are then in the browser's
  // cache, from which the worker takes them instead of downloading them a second time.
  function started() {
    return body.dataset.state !== undefined && body.dataset.state !== 'loading';
  }

  // A newer build's worker, installed beside the one that served this page, takes over once this
  // page asks for no more files, so that the next visit is of the new build whole.
  function takeOverWhenInstalled(registration) {
    function offer() {
      if (registration.waiting)
        registration.waiting.postMessage('take-over');
    }
    offer();
    registration.addEventListener('updatefound', function () {
      const worker = registration.installing;
      worker.addEventListener('statechange', offer);
    });
  }

  function register() {
    navigator.serviceWorker.register('rozdily-service-worker.js').then(takeOverWhenInstalled, function (error) {
      console.warn('Hru Rozdíly nelze uložit pro hraní bez připojení:', error);
    });
  }

  if (started()) {
    register();
    return;
  }
  const observer = new MutationObserver(function () {
    if (started()) {
      observer.disconnect();
      register();
    }
  });
  observer.observe(body, {attributes: true, attributeFilter: ['data-state']});
})();
