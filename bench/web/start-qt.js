// Starts a Qt yardstick in its page, as the game's page starts the game: its screen the page's canvas.
'use strict';
createQtAppInstance({qtContainerElements: [document.getElementById('screen')], locateFile: path => path});
