// Installs the page's service worker, which keeps the game for offline play, once the program runs.
'use strict';

(function () {
  // Without service workers (an old browser, a page not served securely) the page loads from the
  // server each time, as it would without this script.
  if (!('serviceWorker' in navigator) || !window.isSecureContext)
    return;
  const body = document.body;

  // Registered once the program runs: its files are then in the browser's cache, from which the
  // worker takes them instead of downloading them a second time. A page that cannot run the game
  // keeps nothing (a browser without WebGL would download the program for nothing), but lets a
  // newer build already installed take over, so that "Načíst znovu" loads that one.
  function state() {
    return body.dataset.state;
  }

  // A newer build's worker, installed beside the one that served this page, takes over once this
  // page asks for no more files, so that the next visit is of the new build whole.
  function takeOverWhenInstalled(registration) {
    if (!registration)
      return;
    function offer() {
      if (registration.waiting)
        registration.waiting.postMessage('take-over');
    }
    offer();
    registration.addEventListener('updatefound', function () {
      const worker = registration.installing;
      if (worker)
        worker.addEventListener('statechange', offer);
    });
  }

  let done = false;
  function onState() {
    if (done)
      return;
    if (state() === 'running' || state() === 'ended') {
      done = true;
      navigator.serviceWorker.register('rozdily-service-worker.js').then(takeOverWhenInstalled, function (error) {
        console.warn('Hru Rozdíly nelze uložit pro hraní bez připojení:', error);
      });
    } else if (state() === 'failed') {
      done = true;
      navigator.serviceWorker.getRegistration().then(takeOverWhenInstalled);
    }
  }

  const observer = new MutationObserver(onState);
  observer.observe(body, {attributes: true, attributeFilter: ['data-state']});
  onState();
})();
