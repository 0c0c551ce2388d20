// Loads the game into the page and says in Czech where it stands: loading, playing, ended, or why it cannot run.
'use strict';

(function () {
  const body = document.body;
  let canvas = document.getElementById('screen');
  const messageText = document.getElementById('message-text');
  const messageDetail = document.getElementById('message-detail');
  const messageAction = document.getElementById('message-action');
  const errorBox = document.getElementById('error-box');

  const Texts = {
    noWebAssembly: 'Tento prohlížeč neumí spouštět WebAssembly, a hru Rozdíly v něm proto nelze hrát. ' +
      'Otevřete stránku v novějším prohlížeči.',
    noWebGL: 'Tento prohlížeč nedovoluje kreslit přes WebGL, které hra Rozdíly potřebuje. ' +
      'Zapněte v nastavení prohlížeče hardwarovou akceleraci, nebo otevřete stránku v jiném prohlížeči.',
    notLoaded: 'Hru Rozdíly se nepodařilo načíst: její soubory na serveru chybí nebo jsou poškozené.',
    programError: 'Ve hře Rozdíly nastala chyba, se kterou nemůže pokračovat.',
    ended: 'Hra skončila.',
    endedWithError: 'Hra skončila, protože ji nešlo spustit.',
    playAgain: 'Hrát znovu',
    reload: 'Načíst znovu',
  };

  // The page's states, for the player's eyes and a test's: loading, running, ended, failed.
  function show(state, text, detail, action) {
    body.dataset.state = state;
    messageText.textContent = text;
    messageDetail.textContent = detail || '';
    messageAction.hidden = !action;
    if (action) {
      messageAction.textContent = action;
      messageAction.focus();
    }
  }

  messageAction.addEventListener('click', function () {
    window.location.reload();
  });

  // Once the program has ended or failed, no event may reach it any more: its screen is
  // replaced by a bare copy, without the listeners Qt put on it.
  function retireScreen() {
    const bare = canvas.cloneNode(false);
    canvas.replaceWith(bare);
    canvas = bare;
  }

  // Whatever fails after the program has ended changes nothing: the end stands.
  function fail(text, detail) {
    if (body.dataset.state === 'ended' || body.dataset.state === 'failed')
      return;
    if (errorBox.open)
      errorBox.close();
    retireScreen();
    show('failed', text, detail, Texts.reload);
  }

  // The last error the program showed, which an end for want of a window explains.
  let lastError = '';

  // The program's end, whatever asked for it; status is its exit status (0: an ordinary end). An
  // error box still open stays over the end page until the player has read it.
  function ended(status) {
    if (body.dataset.state === 'ended')
      return;
    body.dataset.exitStatus = String(status);
    retireScreen();
    if (status === 0)
      show('ended', Texts.ended, '', Texts.playAgain);
    else
      show('ended', Texts.endedWithError, lastError, Texts.playAgain);
    if (errorBox.open)
      document.getElementById('error-box-ok').focus();
  }

  // What a failure says depends on when it comes: before the first window, the files are at fault.
  function failure(what) {
    const detail = what === undefined ? '' : String(what);
    fail(body.dataset.state === 'loading' ? Texts.notLoaded : Texts.programError, detail);
  }

  function webGLAvailable() {
    try {
      const probe = document.createElement('canvas');
      return Boolean(probe.getContext('webgl2') || probe.getContext('webgl'));
    } catch (error) {
      return false;
    }
  }

  // The program's error box: the same caption and text as on the desktops. A browser page cannot
  // wait inside the program for the box to close, so the box is the page's, and play goes on
  // once it is dismissed.
  function showErrorBox(caption, text) {
    lastError = text;
    document.getElementById('error-box-caption').textContent = caption;
    document.getElementById('error-box-text').textContent = text;
    if (!errorBox.open)
      errorBox.showModal();
    document.getElementById('error-box-ok').focus();
  }
  document.getElementById('error-box-ok').addEventListener('click', function () {
    errorBox.close();
  });
  errorBox.addEventListener('close', function () {
    if (body.dataset.state === 'running')
      canvas.focus();
    else if (!messageAction.hidden)
      messageAction.focus();
  });

  function start() {
    if (typeof window.createQtAppInstance !== 'function') {
      failure('rozdily.js');
      return;
    }
    window.createQtAppInstance({
      qtContainerElements: [canvas],
      // The program's name, as its file is named: its title, which captions its error box.
      thisProgram: 'rozdily',
      locateFile: function (path) {
        return path;
      },
      print: function (text) {
        console.log(text);
      },
      printErr: function (text) {
        console.warn(text);
      },
      onAbort: failure,
      // Every end of the program passes here, with its exit status: main returning (a window that
      // could not be made) and the end the program asks for once its loop has stopped.
      quit: function (status, toThrow) {
        ended(status);
        throw toThrow;
      },
      windowShown: function (caption) {
        document.title = caption;
        // Qt 6.4 tells screen readers nothing of what it draws in a page: they hear the caption.
        canvas.setAttribute('aria-label', caption);
        if (body.dataset.state === 'loading') {
          show('running', '', '', null);
          // The keys go to the game's screen from the start, as to a desktop window that opens active.
          canvas.focus();
        }
      },
      showErrorBox: showErrorBox,
    }).catch(failure);
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail(Texts.noWebAssembly);
    return;
  }
  if (!webGLAvailable()) {
    fail(Texts.noWebGL);
    return;
  }
  window.addEventListener('error', function (event) {
    failure(event.message);
  });
  window.addEventListener('unhandledrejection', function (event) {
    failure(event.reason);
  });
  const program = document.createElement('script');
  program.src = 'rozdily.js';
  program.addEventListener('load', start);
  program.addEventListener('error', function () {
    failure('rozdily.js');
  });
  document.head.appendChild(program);
})();
