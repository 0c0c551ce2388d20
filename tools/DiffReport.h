// Finds where two decoded drawings differ visibly, the way a player (and the game's tests) would see it.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

namespace DiffReport {

struct Cluster {
    QRect box; // inclusive pixel box, QRect's right()/bottom() are the last pixels
    int pixels = 0; // pixels at or above the threshold
};

struct Result {
    std::vector<Cluster> clusters;
    int maxOutside = 0; // largest channel difference outside every cluster's box
    QPoint maxOutsideAt;
    int maxFar = 0; // the same, counting only pixels more than MergeGap away from every cluster
    QPoint maxFarAt;
    long nonGreyUpper = 0;
    long nonGreyLower = 0;
};

constexpr int Threshold = 96;
constexpr int MergeGap = 6;

Result Compare(const QImage& upper, const QImage& lower);
QString Format(const Result& result);

} // namespace DiffReport
