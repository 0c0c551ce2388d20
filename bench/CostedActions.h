// What the repaint benchmarks cost with callgrind, the same in the game's program and in plain Qt's.
#pragma once

class QWidget;

// Outside any namespace and never inlined, so that callgrind's --toggle-collect finds them by
// their plain names.

// The player's click on a button, press and release, and every repaint they ask for, done
// before it returns, as the next pass of the event loop would do them.
[[gnu::noinline]] void BenchEvaluationClick(QWidget* button);

// The whole of a window's client, every control on it, repainted at once, as an uncovering would have it.
[[gnu::noinline]] void BenchWholeRepaint(QWidget* client);
