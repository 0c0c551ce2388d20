// Loads the game into the page, fits its window to the viewport, mirrors it for screen readers, and says in Czech where it stands.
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
    programError: 'Ve hře Rozdíly nastala chyba, se kterou nemůže pokračovat. Načtěte ji znovu a hrajte od začátku.',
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
    stopReading();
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
    // The game has ended: the title no longer names a window of it.
    document.title = 'Rozdíly';
    if (status === 0)
      show('ended', Texts.ended, '', Texts.playAgain);
    else
      show('ended', Texts.endedWithError, lastError, Texts.playAgain);
    if (errorBox.open)
      document.getElementById('error-box-ok').focus();
  }

  // A failure to load the program, told by the loader (rozdily-load.js) in the player's terms.
  function loadFailed(failure) {
    fail(failure.message, failure.detail);
  }

  // Whether the program's module has been handed to its runtime: until then, a failure is the files'.
  let instantiated = false;

  // What a failure says depends on when it comes: before the program runs, its files are at fault.
  // The engine's own words go to the console and the message's collapsed detail.
  function failure(what) {
    const detail = what === undefined ? '' : String(what);
    console.error('rozdily:', detail);
    if (body.dataset.state === 'loading' && !instantiated)
      fail(RozdilyLoad.Texts.damaged('rozdily.wasm'), detail);
    else
      fail(Texts.programError, detail);
  }

  function scriptFailed(name) {
    RozdilyLoad.explainScript(name).then(loadFailed);
  }

  // Probed once, by the loader, which asks for the program only where it can run.
  const webGLAvailable = RozdilyLoad.webGLAvailable;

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

  // --- The fit: the shown window whole in the viewport ---------------------------------------------
  // Qt for the page makes its screen as large as the canvas's CSS box, and draws into it at the
  // window's device pixel ratio (times the pinch zoom's scale, where that is below 1). The screen is
  // therefore made the shown window's size, and the stage (caption and screen) is scaled by a CSS
  // transform to fit the viewport; Qt is told the ratio of device pixels to the window's own pixels
  // that this gives, so that it draws its text for the pixels the player sees. A mouse event's
  // offsetX and offsetY, which Qt reads, are in the canvas's own untransformed pixels.
  const stage = document.getElementById('stage');
  const caption = document.getElementById('caption');
  const CaptionHeight = 36; // CSS pixels, as rozdily-page.css makes it
  // Qt's painter draws nothing finer than one device pixel per pixel of the window: told less, it
  // would draw the window into a corner of its backing store. Below that the browser scales the
  // screen down smoothly.
  const LeastRatio = 1;
  // The browser's own ratio, which the page reads where Qt reads the one it is told. A global's
  // attributes stand on the window object itself, as the standard has it; an older browser may keep
  // them on its prototype.
  const deviceRatio = (Object.getOwnPropertyDescriptor(window, 'devicePixelRatio') ||
    Object.getOwnPropertyDescriptor(Window.prototype, 'devicePixelRatio')).get.bind(window);
  // The Module object of the running program, with the functions Qt and the program export to it.
  let game = {};
  let windowSize = null; // the shown window's size in its own pixels, once one is shown
  let scale = 1;         // CSS pixels a pixel of the window takes
  let toldRatio = 1;     // what Qt reads as the device pixel ratio
  Object.defineProperty(window, 'devicePixelRatio', {
    configurable: true,
    get: function () {
      return toldRatio;
    },
  });

  // Qt measures its screen by the canvas's box as the page shows it, transformed, and puts it where
  // the canvas stands from the body's box; each window it leaves where it stood in those coordinates
  // when the screen moves. To Qt the canvas's box is its own, untransformed size where it stands, and
  // the body stands there too: the screen is the window's size, and its origin, where the window
  // stands, stays put wherever the stage moves.
  const shownBox = Element.prototype.getBoundingClientRect;
  function screenBox() {
    const box = shownBox.call(canvas);
    return new DOMRect(box.left, box.top, canvas.offsetWidth, canvas.offsetHeight);
  }
  canvas.getBoundingClientRect = screenBox;
  body.getBoundingClientRect = screenBox;

  function fit() {
    if (!windowSize || body.dataset.state !== 'running')
      return;
    const viewport = document.documentElement;
    const ratio = deviceRatio();
    // The height keeps two CSS pixels for the rounding of the window's corner below.
    scale = Math.min(1, viewport.clientWidth / windowSize.width,
      (viewport.clientHeight - 2) / (CaptionHeight + windowSize.height));
    toldRatio = Math.max(LeastRatio, ratio * scale);
    canvas.style.width = windowSize.width + 'px';
    canvas.style.height = windowSize.height + 'px';
    // Qt measures its screen again and sizes the canvas's pixels for the ratio it now reads, then the
    // program paints its windows at that ratio.
    if (typeof game.qtResizeAllScreens === 'function')
      game.qtResizeAllScreens(null);
    if (typeof game.windowsRefitted === 'function')
      game.windowsRefitted();
    // The canvas's pixels, whole numbers, are shown one to a device pixel (at a ratio below one, all
    // of them over the window's place): each way the scale differs from the fit by less than a pixel.
    const scaleX = (canvas.width || windowSize.width) * scale / toldRatio / windowSize.width;
    const scaleY = (canvas.height || windowSize.height) * scale / toldRatio / windowSize.height;
    // The window's corner on a device pixel, rounded inwards, so that its pixels are not blended
    // with their neighbours'.
    const left = Math.floor((viewport.clientWidth - windowSize.width * scaleX) / 2 * ratio) / ratio;
    const stageHeight = (CaptionHeight + windowSize.height) * scaleY;
    const windowTop = Math.ceil(((viewport.clientHeight - stageHeight) / 2 + CaptionHeight * scaleY) * ratio) / ratio;
    stage.style.transform = 'translate(' + left + 'px, ' + (windowTop - CaptionHeight * scaleY) + 'px) scale(' +
      scaleX + ', ' + scaleY + ')';
    body.dataset.fit = String(scale);
  }

  function showWindow(text, width, height) {
    caption.textContent = text;
    if (width > 0 && height > 0 && (!windowSize || windowSize.width !== width || windowSize.height !== height)) {
      windowSize = { width: width, height: height };
      // Once the program has finished showing the window, before the browser draws it.
      queueMicrotask(fit);
    }
  }

  window.addEventListener('resize', fit);
  // Turning a device resizes the viewport too, but not in every browser at once.
  if (window.screen && window.screen.orientation)
    window.screen.orientation.addEventListener('change', fit);
  // A zoom changes the device pixel ratio: it is watched at the ratio of the moment.
  function watchRatio() {
    const query = window.matchMedia('(resolution: ' + deviceRatio() + 'dppx)');
    query.addEventListener('change', function () {
      fit();
      watchRatio();
    }, { once: true });
  }
  watchRatio();

  // --- Touch: a tap is a click; the browser's own pinch zoom and panning stay --------------------
  // Qt for the page would take every touch as its own (and keep the browser from zooming and
  // panning); it reads a touch's place from its client coordinates, which the scaled stage does not
  // match. The page therefore keeps touches from Qt and gives it a tap as a click of the mouse,
  // where a drag, a pinch or a second finger pan and zoom the page.
  const TapSlop = 10; // CSS pixels a finger may wander in a tap
  let tap = null;
  function keepFromQt(event) {
    if (event.target === canvas)
      event.stopPropagation();
  }
  window.addEventListener('touchstart', function (event) {
    keepFromQt(event);
    if (event.target !== canvas)
      return;
    const touch = event.changedTouches[0];
    tap = event.touches.length === 1 ? { x: touch.clientX, y: touch.clientY, id: touch.identifier } : null;
  }, { capture: true, passive: true });
  window.addEventListener('touchmove', function (event) {
    keepFromQt(event);
    if (!tap)
      return;
    for (const touch of event.changedTouches)
      if (touch.identifier === tap.id && Math.hypot(touch.clientX - tap.x, touch.clientY - tap.y) > TapSlop)
        tap = null;
    if (event.touches.length > 1)
      tap = null;
  }, { capture: true, passive: true });
  window.addEventListener('touchcancel', function (event) {
    keepFromQt(event);
    tap = null;
  }, { capture: true, passive: true });
  window.addEventListener('touchend', function (event) {
    keepFromQt(event);
    if (!tap || event.target !== canvas || event.touches.length !== 0)
      return;
    const where = tap;
    tap = null;
    // The browser would follow the tap with mouse events and a click of its own, which Qt does
    // not read; the page's own click is the one.
    event.preventDefault();
    clickAt(where.x, where.y);
  }, { capture: true, passive: false });
  // Qt reads the mouse from pointer events of the mouse; the browser's own ones of a finger it leaves.
  const TapPointer = 1;
  function clickAt(clientX, clientY) {
    for (const type of ['pointermove', 'pointerdown', 'pointerup']) {
      canvas.dispatchEvent(new PointerEvent(type, {
        bubbles: true, cancelable: true, composed: true, view: window,
        clientX: clientX, clientY: clientY, screenX: clientX, screenY: clientY,
        pointerId: TapPointer, pointerType: 'mouse', isPrimary: true,
        button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerdown' ? 1 : 0,
      }));
    }
  }

  // The wheel: Qt reads its place from the client coordinates, which are the stage's scaled ones.
  window.addEventListener('wheel', function (event) {
    if (event.target !== canvas || scale === 1 || !event.isTrusted)
      return;
    event.stopPropagation();
    event.preventDefault();
    const box = shownBox.call(canvas);
    canvas.dispatchEvent(new WheelEvent('wheel', {
      bubbles: true, cancelable: true, composed: true, view: window,
      clientX: box.left + (event.clientX - box.left) / scale, clientY: box.top + (event.clientY - box.top) / scale,
      screenX: event.screenX, screenY: event.screenY, deltaX: event.deltaX, deltaY: event.deltaY,
      deltaZ: event.deltaZ, deltaMode: event.deltaMode, ctrlKey: event.ctrlKey, shiftKey: event.shiftKey,
      altKey: event.altKey, metaKey: event.metaKey, buttons: event.buttons,
    }));
  }, { capture: true, passive: false });

  // Qt makes its screen editable (for the clipboard, which the game does not use): a phone would
  // open its keyboard on every tap, and a screen reader would read the game as a text field. The
  // screen takes the keyboard as a focusable element all the same.
  function plainScreen() {
    canvas.removeAttribute('contenteditable');
    canvas.setAttribute('inputmode', 'none');
    canvas.tabIndex = 0;
  }

  // --- Screen readers: the shown window's controls mirrored into the page ------------------------
  // Qt 6.4 for the page tells screen readers nothing of what it draws. The program reads its windows'
  // accessible objects as a screen reader does on the desktops (toolkit/wasm/PageAccessibility.cpp);
  // the page keeps the same controls in its document, over the window, with their roles and names:
  // the drawings as images, the texts as labels (each a polite live region, so that a text that
  // changes, a mark or a count of the evaluation, is announced), the buttons as buttons pressed
  // through the program. A window hidden leaves the document with its controls.
  const reader = document.getElementById('reader');
  const ReadEvery = 200; // milliseconds between readings of the windows, while the game runs
  const ControlTags = { image: 'div', label: 'label', button: 'button' };
  let readTimer = null;
  let mirrored = '';

  function mirrorControl(control, caption, controlIndex) {
    const element = document.createElement(ControlTags[control.role]);
    element.dataset.name = control.name;
    if (control.role === 'image') {
      element.setAttribute('role', 'img');
      element.setAttribute('aria-label', control.text);
    } else {
      element.textContent = control.text;
    }
    if (control.role === 'label')
      element.setAttribute('aria-live', 'polite');
    if (control.role === 'button') {
      element.type = 'button';
      // The keyboard stays with the game's screen, whose own Tab order is the window's.
      element.tabIndex = -1;
      element.addEventListener('click', function (event) {
        event.preventDefault();
        if (typeof game.pressControl === 'function')
          game.pressControl(caption, controlIndex);
        readSoon();
      });
    }
    element.hidden = !control.shown;
    const rect = control.rect;
    element.style.left = rect[0] + 'px';
    element.style.top = rect[1] + 'px';
    element.style.width = rect[2] + 'px';
    element.style.height = rect[3] + 'px';
    return element;
  }

  // Changes only what has changed, so that a screen reader hears a live label's new text alone.
  function updateControl(element, control) {
    const text = control.role === 'image' ? element.getAttribute('aria-label') : element.textContent;
    if (text !== control.text) {
      if (control.role === 'image')
        element.setAttribute('aria-label', control.text);
      else
        element.textContent = control.text;
    }
    if (element.hidden === control.shown)
      element.hidden = !control.shown;
  }

  function readWindows() {
    if (body.dataset.state !== 'running' || typeof game.accessibleWindows !== 'function')
      return;
    const json = game.accessibleWindows();
    if (json === mirrored)
      return;
    mirrored = json;
    // The newest shown window is the one the player sees; the one it replaces goes within a frame.
    const windows = JSON.parse(json);
    const shown = windows.length ? windows[windows.length - 1] : null;
    const same = shown && reader.dataset.caption === shown.caption &&
      reader.children.length === shown.controls.length;
    if (!same) {
      reader.replaceChildren();
      reader.dataset.caption = shown ? shown.caption : '';
      if (shown)
        shown.controls.forEach(function (control, index) {
          reader.appendChild(mirrorControl(control, shown.caption, index));
        });
      return;
    }
    shown.controls.forEach(function (control, index) {
      updateControl(reader.children[index], control);
    });
  }

  function readSoon() {
    setTimeout(readWindows, 0);
  }

  function startReading() {
    if (readTimer === null)
      readTimer = setInterval(readWindows, ReadEvery);
    readSoon();
  }

  function stopReading() {
    if (readTimer !== null)
      clearInterval(readTimer);
    readTimer = null;
    reader.replaceChildren();
  }

  function start() {
    if (typeof window.createQtAppInstance !== 'function') {
      scriptFailed('rozdily.js');
      return;
    }
    game = {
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
      // The page compiles the program it has been downloading since it started (rozdily-load.js).
      instantiateWasm: function (imports, receive) {
        return RozdilyLoad.instantiate(imports, function (instance, module) {
          instantiated = true;
          receive(instance, module);
        }, loadFailed);
      },
      // Every end of the program passes here, with its exit status: main returning (a window that
      // could not be made) and the end the program asks for once its loop has stopped.
      quit: function (status, toThrow) {
        ended(status);
        throw toThrow;
      },
      windowShown: function (text, width, height) {
        document.title = text;
        if (body.dataset.state === 'loading') {
          plainScreen();
          show('running', '', '', null);
        }
        showWindow(text, width, height);
        startReading();
        if (document.activeElement !== canvas && !errorBox.open)
          // The keys go to the game's screen from the start, as to a desktop window that opens active.
          canvas.focus();
      },
      showErrorBox: showErrorBox,
    };
    window.createQtAppInstance(game).catch(failure);
  }

  // Nothing of the game can load from a file: browsers fetch no program from one.
  if (RozdilyLoad.fromFile) {
    fail(RozdilyLoad.Texts.fromFile);
    return;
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
    // The program's runtime that does not even run is a damaged file.
    if (body.dataset.state === 'loading' && /\/rozdily\.js$/.test(event.filename || ''))
      fail(RozdilyLoad.Texts.damaged('rozdily.js'), event.message);
    else
      failure(event.message);
  });
  window.addEventListener('unhandledrejection', function (event) {
    failure(event.reason);
  });
  // The program is asked for now, the largest download, while its runtime loads beside it.
  RozdilyLoad.fetchProgram();
  const program = document.createElement('script');
  program.src = 'rozdily.js';
  program.addEventListener('load', start);
  program.addEventListener('error', function () {
    scriptFailed('rozdily.js');
  });
  document.head.appendChild(program);
})();
