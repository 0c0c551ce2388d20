// Downloads the game's program from the page's head, shows its progress, and says in Czech why the game could not be loaded.
'use strict';

window.RozdilyLoad = (function () {
  const Texts = {
    loading: 'Načítám hru Rozdíly…',
    starting: 'Spouštím…',
    fromFile: 'Hru Rozdíly nelze spustit přímo ze souboru: prohlížeč jí odtud nedovolí načíst její program. ' +
      'Spusťte ve složce hry příkaz ./make-web --serve a otevřete adresu, kterou vypíše.',
    missing: name => 'Hru Rozdíly se nepodařilo načíst: na serveru chybí její soubor ' + name + '. ' +
      'Zkuste ji načíst znovu; pokud to nepomůže, je třeba dát vědět správci stránky.',
    damaged: name => 'Hru Rozdíly se nepodařilo spustit: její soubor ' + name + ' přišel poškozený. ' +
      'Zkuste ji načíst znovu; pokud to nepomůže, je soubor poškozený na serveru a je třeba dát vědět správci stránky.',
    serverError: (name, status) => 'Hru Rozdíly se nepodařilo načíst: server odpověděl na žádost o její soubor ' +
      name + ' chybou ' + status + '. Zkuste ji načíst znovu za chvíli.',
    offline: 'Hru Rozdíly se nepodařilo načíst, protože se spojení se serverem přerušilo. ' +
      'Zkontrolujte připojení k internetu a zkuste ji načíst znovu.',
  };

  // Why the game could not be loaded: the player's message, and the engine's own words for the detail.
  class LoadFailure extends Error {
    constructor(message, detail) {
      super(message);
      this.detail = detail === undefined ? '' : String(detail);
    }
  }

  // The program's size as the build made it (make-page.py writes it in): the share of it received.
  const programBytes = Number('@PROGRAM_BYTES@') || 0;
  const megabytes = new Intl.NumberFormat('cs-CZ', {minimumFractionDigits: 1, maximumFractionDigits: 1});

  function element(id) {
    return document.getElementById(id);
  }

  // The bar's share and the bytes in Czech: "1,2 z 3,8 MB", or "1,2 MB" when the whole is unknown.
  function showProgress(share, received, total) {
    const bar = element('message-progress');
    const bytes = element('message-bytes');
    if (!bar || !bytes || document.body.dataset.state !== 'loading')
      return;
    bar.hidden = false;
    if (share === null)
      bar.removeAttribute('value');
    else
      bar.value = Math.min(share, 1);
    bytes.textContent = (total ? megabytes.format(received / 1e6) + ' z ' + megabytes.format(total / 1e6)
                               : megabytes.format(received / 1e6)) + ' MB';
  }

  // The program has come whole: what is left is compiling and starting it.
  function showStarting() {
    if (document.body.dataset.state !== 'loading')
      return;
    const bar = element('message-progress');
    if (bar)
      bar.value = 1;
    const bytes = element('message-bytes');
    if (bytes)
      bytes.textContent = '';
    element('message-text').textContent = Texts.starting;
  }

  function fileFailure(name, status) {
    return new LoadFailure(status === 404 || status === 410 ? Texts.missing(name) : Texts.serverError(name, status),
                           name + ': HTTP ' + status);
  }

  // Counts a copy of the program's download as it comes. The share is of the program's own bytes;
  // the bytes told are those on the line, which a server's compression makes fewer.
  async function follow(copy) {
    const encoded = Boolean(copy.headers.get('Content-Encoding'));
    const length = Number(copy.headers.get('Content-Length')) || 0;
    const whole = programBytes || (encoded ? 0 : length);
    const told = (encoded ? length : whole) || whole;
    const reader = copy.body.getReader();
    let received = 0;
    showProgress(whole ? 0 : null, 0, told);
    try {
      for (;;) {
        const {done, value} = await reader.read();
        if (done)
          break;
        received += value.length;
        const share = whole ? received / whole : null;
        showProgress(share, share === null ? received : Math.min(share, 1) * told, told);
      }
      showStarting();
    } catch (error) {
      // The download's own failure is told where the program is compiled.
    }
  }

  let download = null;

  // Asks for the program at once. Served by the page's service worker, it comes from the worker's
  // cache at once and is handed on untouched: V8 keeps the compiled program only for such a response.
  function fetchProgram() {
    if (download)
      return download;
    download = fetch('rozdily.wasm', {credentials: 'same-origin'}).then(function (response) {
      if (!response.ok)
        throw fileFailure('rozdily.wasm', response.status);
      const fromWorker = Boolean(navigator.serviceWorker && navigator.serviceWorker.controller);
      if (!fromWorker && response.body)
        follow(response.clone());
      return response;
    }, function (error) {
      throw new LoadFailure(Texts.offline, error);
    });
    download.catch(function () {});   // told by instantiate()
    return download;
  }

  function explain(error) {
    if (error instanceof LoadFailure)
      return error;
    if (error instanceof TypeError && !(error instanceof WebAssembly.CompileError))
      return new LoadFailure(Texts.offline, error);   // the download broke off
    return new LoadFailure(Texts.damaged('rozdily.wasm'), error);
  }

  // The runtime's way to have the page compile the program (Module.instantiateWasm): compiled as it
  // downloads where the server names its type, then handed to the runtime, which starts main.
  function instantiate(imports, receive, failed) {
    fetchProgram().then(function (response) {
      const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
      if (typeof WebAssembly.instantiateStreaming === 'function' && type === 'application/wasm')
        return WebAssembly.instantiateStreaming(response, imports);
      return response.arrayBuffer().then(bytes => WebAssembly.instantiate(bytes, imports));
    }).then(function (result) {
      showStarting();
      receive(result.instance, result.module);
    }, function (error) {
      console.warn('rozdily.wasm:', error);
      failed(explain(error));
    });
    return {};
  }

  // Why a script of the game did not load: not there, the line down, or its contents unusable.
  function explainScript(name) {
    return fetch(name, {method: 'HEAD', cache: 'no-store'}).then(function (response) {
      return response.ok ? new LoadFailure(Texts.damaged(name), name) : fileFailure(name, response.status);
    }, function (error) {
      return new LoadFailure(Texts.offline, error);
    });
  }

  const fromFile = location.protocol === 'file:';
  const webAssembly = typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';
  let webGL = null;
  function webGLAvailable() {
    if (webGL === null) {
      try {
        const probe = document.createElement('canvas');
        webGL = Boolean(probe.getContext('webgl2') || probe.getContext('webgl'));
      } catch (error) {
        webGL = false;
      }
    }
    return webGL;
  }

  // This script runs in the page's head, as soon as it has come: where the browser can run the
  // game, its program is asked for now, while the rest of the page loads.
  if (!fromFile && webAssembly && webGLAvailable())
    fetchProgram();

  return {Texts, LoadFailure, fetchProgram, instantiate, explainScript, fromFile, webGLAvailable};
})();
