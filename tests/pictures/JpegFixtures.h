// Small JPEG streams made in memory with libjpeg, the library's own reference decoding, and a marker walker.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>

namespace JpegFixtures {

struct EncodeOptions {
    int quality = 90;
    bool grey = false; // one component instead of Y Cb Cr
    bool progressive = false; // the library's standard progression
    int scans = 0; // above 0: a progressive stream of exactly this many scans
};

// Encodes an image (any format) as a JFIF stream, Y sampled 2 x 2 unless grey.
QByteArray Encode(const QImage& image, const EncodeOptions& options = {});

// A colourful test image with edges and gradients, odd-sized on purpose.
QImage Pattern(int width, int height);

// Decodes as the game must, but through the library's plain RGB output: full size, the
// floating-point inverse DCT, smooth upsampling, no quantisation. Format_RGB888; a null
// image when the library fails.
QImage ReferenceDecode(const QByteArray& stream);

struct Segment {
    int marker = 0; // the second marker byte, 0xD8 for SOI
    int offset = 0; // of the 0xFF byte
    QByteArray payload; // without marker and length; empty for SOI, EOI
};

// The marker segments of a stream in order, entropy-coded data skipped; the list ends at
// EOI or where the stream stops making sense.
QList<Segment> Segments(const QByteArray& stream);

// The quantisation tables libjpeg makes from the example tables of ITU-T T.81 Annex K at a
// quality (1..100, baseline), luminance first, each in natural (row by row) order.
QList<QList<int>> AnnexKQuantTables(int quality);

// The four typical Huffman tables of Annex K.3, keyed by class * 16 + identifier: code
// counts for lengths 1..16, then the values.
QMap<int, QByteArray> TypicalHuffmanTables();

// The natural position of each of the 64 zig-zag positions.
QList<int> ZigZagOrder();

// The stream without every segment of one marker.
QByteArray WithoutSegments(const QByteArray& stream, int marker);

// The stream with another width and height written into its frame header.
QByteArray WithFrameSize(const QByteArray& stream, int width, int height);

} // namespace JpegFixtures
