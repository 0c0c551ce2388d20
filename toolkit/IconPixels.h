// An icon made from plain pixels embedded in the program.
#pragma once

#include <QByteArray>
#include <QIcon>

// pixels: width and height as 32-bit numbers, then width x height ARGB32 values, row by row, in
// the machine's byte order. A null icon when they do not fit together.
QIcon IconFromPixels(const QByteArray& pixels);
