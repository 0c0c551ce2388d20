// Compares two decoded drawings pixel by pixel and gathers the visible differences into clusters.
#include "DiffReport.h"

#include <algorithm>
#include <cstdlib>

namespace DiffReport {
namespace {

// The result is the largest of the three channel differences, not their sum, so it stays within 0
// to 255. For (10, 200, 30) against (12, 90, 30) the differences are 2, 110 and 0, which gives 110
// and passes the threshold of 96.
int ChannelDifference(const uchar* a, const uchar* b)
{
    int d = 0;
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(a[c]) - int(b[c])));
    return d;
}

// Expects three bytes per pixel, which Compare provides by converting to RGB888 first. The test is
// exact: channels that are a single level apart already count as non-grey.
long CountNonGrey(const QImage& image)
{
    long n = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Fetched anew for each row, because QImage pads rows to whole 32-bit words and the pixel
        // data is not one unbroken run.
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3)
            if (p[0] != p[1] || p[1] != p[2])
                ++n;
    }
    return n;
}

bool AreNear(const QRect& a, const QRect& b)
{
    // Counts the empty pixels between the boxes; right() and bottom() are the last pixels inside,
    // hence the -1. A box ending at x 10 and one starting at x 17 have 6 between them and are
    // near, while a start at 18 gives 7 and is not. Overlapping boxes give a negative gap. Both
    // axes must pass.
    const int gapX = std::max(a.left(), b.left()) - std::min(a.right(), b.right()) - 1;
    const int gapY = std::max(a.top(), b.top()) - std::min(a.bottom(), b.bottom()) - 1;
    return gapX <= MergeGap && gapY <= MergeGap;
}

} // namespace

// Works in three passes over one table of differences: a flood fill finds the clusters, close ones
// are merged, and a last scan finds the largest differences left outside them. That scan must come
// after merging, since it tests against the final boxes.
Result Compare(const QImage& upperIn, const QImage& lowerIn)
{
    const QImage upper = upperIn.convertToFormat(QImage::Format_RGB888);
    const QImage lower = lowerIn.convertToFormat(QImage::Format_RGB888);
    Result result;
    result.nonGreyUpper = CountNonGrey(upper);
    result.nonGreyLower = CountNonGrey(lower);
    // Images of different sizes are compared only over the top left area they share; the non-grey
    // counts above cover each whole image.
    const int w = std::min(upper.width(), lower.width());
    const int h = std::min(upper.height(), lower.height());

    std::vector<int> diff(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            diff[static_cast<std::size_t>(y) * w + x]
                = ChannelDifference(upper.constScanLine(y) + x * 3, lower.constScanLine(y) + x * 3);

    // 8-connected components of the pixels at or above the threshold.
    std::vector<char> seen(diff.size(), 0);
    std::vector<QPoint> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto i = static_cast<std::size_t>(y) * w + x;
            if (seen[i] || diff[i] < Threshold)
                continue;
            Cluster cluster;
            cluster.box = QRect(x, y, 1, 1);
            // Marked when pushed rather than when popped, here and for the neighbours below, so
            // that no pixel enters the stack twice and is counted twice.
            seen[i] = 1;
            stack.push_back({ x, y });
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++cluster.pixels;
                cluster.box |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx;
                        const int ny = p.y() + dy;
                        // Must come before the index is formed: nx = -1 would otherwise address
                        // the last pixel of the row above.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const auto j = static_cast<std::size_t>(ny) * w + nx;
                        if (!seen[j] && diff[j] >= Threshold) {
                            seen[j] = 1;
                            stack.push_back({ nx, ny });
                        }
                    }
                }
            }
            result.clusters.push_back(cluster);
        }
    }

    // Clusters close to each other are merged, because one drawn change often breaks into several strokes.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < result.clusters.size() && !merged; ++a) {
            for (std::size_t b = a + 1; b < result.clusters.size(); ++b) {
                if (AreNear(result.clusters[a].box, result.clusters[b].box)) {
                    result.clusters[a].box |= result.clusters[b].box;
                    result.clusters[a].pixels += result.clusters[b].pixels;
                    result.clusters.erase(result.clusters.begin() + static_cast<std::ptrdiff_t>(b));
                    // Ends the outer loop too, and the scan starts again from the first cluster,
                    // because the grown box may now reach one it was too far from before. Each
                    // merge removes a cluster, so the loop terminates.
                    merged = true;
                    break;
                }
            }
        }
    }
    // Reading order, top to bottom and then left to right; Format numbers the clusters in this
    // order.
    std::sort(result.clusters.begin(), result.clusters.end(), [](const Cluster& a, const Cluster& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });

    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int d = diff[static_cast<std::size_t>(y) * w + x];
            // A pixel that can raise neither maximum is skipped before the costlier search through
            // the clusters.
            if (d <= result.maxFar && d <= result.maxOutside)
                continue;
            // Each pixel at or above the threshold lies in some cluster's box, so maxOutside stays
            // below Threshold.
            const bool inside = std::any_of(
                result.clusters.begin(), result.clusters.end(), [&](const Cluster& c) { return c.box.contains(x, y); });
            if (!inside && d > result.maxOutside) {
                result.maxOutside = d;
                result.maxOutsideAt = { x, y };
            }
            // Antialiased stroke edges right beside a change always fall just short of the threshold;
            // what matters for a stray cluster is the noise away from every change.
            const bool nearChange = std::any_of(result.clusters.begin(), result.clusters.end(), [&](const Cluster& c) {
                return c.box.adjusted(-MergeGap, -MergeGap, MergeGap, MergeGap).contains(x, y);
            });
            if (!nearChange && d > result.maxFar) {
                result.maxFar = d;
                result.maxFarAt = { x, y };
            }
        }
    }
    return result;
}

// Box edges are printed as inclusive pixel positions. A maximum of 0 comes with the default
// position (0, 0), which then points to no particular pixel.
QString Format(const Result& result)
{
    QString text = QStringLiteral("clusters (difference >= %1): %2\n").arg(Threshold).arg(result.clusters.size());
    int n = 0;
    for (const Cluster& c : result.clusters) {
        text += QStringLiteral("  %1: x %2..%3; y %4..%5, %6 px\n")
                    .arg(++n)
                    .arg(c.box.left())
                    .arg(c.box.right())
                    .arg(c.box.top())
                    .arg(c.box.bottom())
                    .arg(c.pixels);
    }
    text += QStringLiteral("max difference outside clusters: %1 at (%2, %3)\n")
                .arg(result.maxOutside)
                .arg(result.maxOutsideAt.x())
                .arg(result.maxOutsideAt.y());
    text += QStringLiteral("max difference farther than %1 px from every cluster: %2 at (%3, %4)\n")
                .arg(MergeGap)
                .arg(result.maxFar)
                .arg(result.maxFarAt.x())
                .arg(result.maxFarAt.y());
    text += QStringLiteral("non-grey pixels: upper %1, lower %2\n").arg(result.nonGreyUpper).arg(result.nonGreyLower);
    return text;
}

} // namespace DiffReport
