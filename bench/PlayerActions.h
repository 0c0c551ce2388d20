// The player's actions as the benchmarks make them, the same in the game's programs and in plain Qt's.
#pragma once

class QElapsedTimer;
class QWidget;

// A click on a button: the press, then the release, which is what a clock given times from.
void Click(QWidget* button, QElapsedTimer* clock = nullptr);

// What callgrind costs, outside any namespace and never inlined so that --toggle-collect finds
// them by their plain names:

// A click on a button and every repaint it asks for, done before it returns, as the next pass
// of the event loop would do them.
[[gnu::noinline]] void BenchEvaluationClick(QWidget* button);

// The whole of a window's client, every control on it, repainted at once, as an uncovering would have it.
[[gnu::noinline]] void BenchWholeRepaint(QWidget* client);
