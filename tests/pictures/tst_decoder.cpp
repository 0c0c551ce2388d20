// The decoder, the JPEG graphic and the picture on small streams made here with libjpeg.
#include "JpegFixtures.h"
#include "support/TestMain.h"

#include "JpegDecoder.h"
#include "TJPEGImage.h"
#include "TPicture.h"

#include <QPainter>

#include <jerror.h>
#include <jpeglib.h>

using namespace JpegFixtures;

// Checks the decoder against libjpeg itself, then the graphic and the picture that use it, with
// streams kept small or broken on purpose. Good streams must match the library's RGB output pixel
// for pixel. Bad ones must throw JpegError with the expected library code, and the data says
// whether that happens at the header or later. The remaining tests follow the lazy path:
// construction and loading leave the pixels undecoded, the first draw decodes, and later draws
// reuse the bitmap or the remembered failure, which DecodeCount() makes visible.
class DecoderTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void fails_data();
    void fails();
    void readsHeaderOnly_data();
    void readsHeaderOnly();

    void decodesOnFirstDrawOnly();
    void failedDecodeIsNotRetried();
    void loadsFromResource_data();
    void loadsFromResource();
};

namespace {

QByteArray Colour(int width, int height, EncodeOptions options = {})
{
    return Encode(Pattern(width, height), options);
}

QByteArray Grey(int width, int height, int scans = 0)
{
    // Above 0, scans turns the stream into a progressive one with that many scans, which is how
    // the scan limit is reached with an image of 8 x 8.
    EncodeOptions options;
    options.grey = true;
    options.scans = scans;
    return Encode(Pattern(width, height), options);
}

// The stream up to the end of its scan header: everything the header reader needs and
// not one byte of pixel data.
QByteArray UpToScanData(const QByteArray& stream)
{
    // The 4 covers the marker and the length field, which the payload leaves out, so the cut falls
    // right behind the scan header.
    for (const Segment& segment : Segments(stream))
        if (segment.marker == 0xDA)
            return stream.left(segment.offset + 4 + segment.payload.size());
    // An empty result stands for a stream without a scan.
    return {};
}

QString Message(int code)
{
    return QStringLiteral("JPEG error #%1").arg(code);
}

// Every pixel of an RGB32 bitmap equals the library's own RGB decoding, and is opaque.
bool SameAsReference(const QImage& decoded, const QImage& reference, QString* problem)
{
    // Checked first, because the rows are read as QRgb values below, which needs 32 bits a pixel.
    if (decoded.format() != QImage::Format_RGB32) {
        *problem = QStringLiteral("format %1").arg(int(decoded.format()));
        return false;
    }
    if (decoded.size() != reference.size()) {
        *problem = QStringLiteral("size differs");
        return false;
    }
    for (int y = 0; y < decoded.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
        // The reference is Format_RGB888: three bytes a pixel in the order red, green, blue, so
        // pixel x starts at 3 * x.
        const uchar* expected = reference.constScanLine(y);
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb pixel = row[x];
            // Alpha is compared as well, since the unused byte of an RGB32 pixel should hold 0xFF.
            if (qAlpha(pixel) != 0xFF || qRed(pixel) != expected[3 * x] || qGreen(pixel) != expected[3 * x + 1]
                || qBlue(pixel) != expected[3 * x + 2]) {
                *problem = QStringLiteral("pixel (%1, %2) is %3, the library says %4 %5 %6")
                               .arg(x)
                               .arg(y)
                               .arg(pixel, 8, 16, QLatin1Char('0'))
                               .arg(expected[3 * x])
                               .arg(expected[3 * x + 1])
                               .arg(expected[3 * x + 2]);
                return false;
            }
        }
    }
    return true;
}

// A stream whose header reads but whose decoding is fatal: its quantisation tables are gone.
QByteArray WithoutQuantTables()
{
    // 0xDB marks the quantisation tables. The header reads without them; they are missed when
    // decoding starts.
    return WithoutSegments(Colour(32, 16), 0xDB);
}

} // namespace

void DecoderTest::decodes_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QSize>("size");

    EncodeOptions progressive;
    progressive.progressive = true;
    const QByteArray large = Colour(64, 48);

    QTest::newRow("colour, Y 2 x 2, odd size") << Colour(37, 23) << QSize(37, 23);
    QTest::newRow("colour, one pixel") << Colour(1, 1) << QSize(1, 1);
    QTest::newRow("grey, one component") << Grey(19, 17) << QSize(19, 17);
    QTest::newRow("progressive colour") << Colour(40, 30, progressive) << QSize(40, 30);
    // libjpeg answers missing data with a warning and fills in the rest, so the full size is still
    // expected and the reference shows the same filling.
    QTest::newRow("truncated to half its data, which only warns") << large.left(large.size() / 2) << QSize(64, 48);
    QTest::newRow("cut right after the scan header") << UpToScanData(large) << QSize(64, 48);
    // The last count that must still decode; fails_data has the row with one more.
    QTest::newRow("as many scans as allowed") << Grey(8, 8, JpegDecoder::MaxScans) << QSize(8, 8);
}

void DecoderTest::decodes()
{
    QFETCH(QByteArray, stream);
    QFETCH(QSize, size);

    const QImage reference = ReferenceDecode(stream);
    // A failed reference is a null image of size 0 x 0, so it stops the test here and not in the
    // pixel comparison.
    QCOMPARE(reference.size(), size);
    QCOMPARE(JpegDecoder::ReadHeader(stream).size, size);
    const QImage decoded = JpegDecoder::Decode(stream);
    QCOMPARE(decoded.size(), size);
    QString problem;
    QVERIFY2(SameAsReference(decoded, reference, &problem), qPrintable(problem));
}

void DecoderTest::fails_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("headerFails");
    QTest::addColumn<int>("code");

    const QByteArray good = Colour(16, 16);
    QTest::newRow("empty input") << QByteArray() << true << int(JERR_INPUT_EMPTY);
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    QTest::newRow("not JPEG data") << QByteArray("GIF89a\x01\x00\x01\x00", 10) << true << int(JERR_NO_SOI);
    QTest::newRow("start then end of image, no image")
        << QByteArray("\xFF\xD8\xFF\xD9", 4) << true << int(JERR_NO_IMAGE);
    QTest::newRow("start of image only") << QByteArray("\xFF\xD8", 2) << true << int(JERR_NO_IMAGE);
    QTest::newRow("frame of width 0") << WithFrameSize(good, 0, 16) << true << int(JERR_EMPTY_IMAGE);
    // 4096 x 4097 is one row more than the 4096 x 4096 that readsHeaderOnly_data expects to pass,
    // so the two rows enclose the limit.
    QTest::newRow("one row over the pixel cap") << WithFrameSize(good, 4096, 4097) << true << int(JERR_IMAGE_TOO_BIG);
    // 65535 x 65535 is 4294836225 pixels, more than a signed 32-bit number holds, so a product
    // that overflowed could slip under the cap.
    QTest::newRow("largest frame size") << WithFrameSize(good, 65535, 65535) << true << int(JERR_IMAGE_TOO_BIG);
    QTest::newRow("no quantisation tables: fails after the header")
        << WithoutQuantTables() << false << int(JERR_NO_QUANT_TABLE);
    // The header of such a stream is fine, so the excess shows up during decoding.
    QTest::newRow("one scan more than allowed")
        << Grey(8, 8, JpegDecoder::MaxScans + 1) << false << int(JERR_BAD_SCAN_SCRIPT);
}

void DecoderTest::fails()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, headerFails);
    QFETCH(int, code);

    // Both outcomes are checked: a header that reads although it should fail, and one that fails
    // although it should read.
    try {
        JpegDecoder::ReadHeader(stream);
        QVERIFY2(!headerFails, "the header was read");
    } catch (const JpegError& error) {
        QVERIFY2(headerFails, error.what());
        QCOMPARE(error.Code(), code);
        QCOMPARE(QString::fromUtf8(error.what()), Message(code));
    }
    // Decode must throw in every row, and with the same code, whether or not the header could be
    // read.
    try {
        JpegDecoder::Decode(stream);
        QFAIL("decoded");
    } catch (const JpegError& error) {
        QCOMPARE(error.Code(), code);
        QCOMPARE(QString::fromUtf8(error.what()), Message(code));
    }
}

void DecoderTest::readsHeaderOnly_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("components");

    // Each would fail or take long if the header reader touched pixel data.
    QTest::newRow("at the pixel cap, with data for 16 x 16")
        << WithFrameSize(Colour(16, 16), 4096, 4096) << QSize(4096, 4096) << 3;
    QTest::newRow("without quantisation tables") << WithoutQuantTables() << QSize(32, 16) << 3;
    // The data ends where pixel data would begin, so a reader that goes on past the scan header
    // finds nothing there.
    QTest::newRow("without any scan data") << UpToScanData(Grey(24, 8)) << QSize(24, 8) << 1;
}

void DecoderTest::readsHeaderOnly()
{
    QFETCH(QByteArray, stream);
    QFETCH(QSize, size);
    QFETCH(int, components);

    const JpegHeader header = JpegDecoder::ReadHeader(stream);
    QCOMPARE(header.size, size);
    QCOMPARE(header.components, components);
    // This is the colour space stored in the stream, not that of the decoded output: colour images
    // are kept as Y Cb Cr.
    QCOMPARE(header.colorSpace, components == 1 ? int(JCS_GRAYSCALE) : int(JCS_YCbCr));

    // Building the graphic must give the size from the header without decoding, even for the 4096
    // x 4096 row with its few bytes of data.
    const TJPEGImage image(stream);
    QCOMPARE(image.DecodeCount(), 0);
    QVERIFY(!image.Decoded());
    QCOMPARE(QSize(image.Width(), image.Height()), size);
}

void DecoderTest::decodesOnFirstDrawOnly()
{
    const QByteArray stream = Colour(37, 23);
    TJPEGImage image(stream);
    QCOMPARE(image.Stream(), stream);

    // Larger than the 37 x 23 image, so that drawing beyond its edge would show.
    QImage target(50, 30, QImage::Format_RGB32);
    for (int draw = 1; draw <= 3; ++draw) {
        // Refilled for every draw, so the second and third must paint again from the kept bitmap
        // and can't pass on old pixels.
        target.fill(Qt::magenta);
        QPainter painter(&target);
        image.Draw(painter, QRect(0, 0, image.Width(), image.Height()));
        painter.end();
        // Stays at 1 through all three draws: the first decodes, the others reuse the result.
        QCOMPARE(image.DecodeCount(), 1);
        QVERIFY(image.Decoded());
        QCOMPARE(target.copy(0, 0, 37, 23), image.Bitmap());
        QCOMPARE(target.pixel(37, 0), QColor(Qt::magenta).rgb()); // drawn at its own size only
    }
    QCOMPARE(QSize(image.Width(), image.Height()), QSize(37, 23));
    QString problem;
    QVERIFY2(SameAsReference(image.Bitmap(), ReferenceDecode(stream), &problem), qPrintable(problem));
}

void DecoderTest::failedDecodeIsNotRetried()
{
    // The header gives 32 x 16, so construction succeeds and the failure waits for the first draw.
    TJPEGImage image(WithoutQuantTables());
    QImage target(40, 20, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    const QImage before = target;
    QPainter painter(&target);
    try {
        image.Draw(painter, QRect(0, 0, image.Width(), image.Height()));
        QFAIL("the first draw did not fail");
    } catch (const JpegError& error) {
        QCOMPARE(error.Code(), int(JERR_NO_QUANT_TABLE));
    }
    QVERIFY(image.Failed());
    // These two draws must neither throw nor paint; an exception would escape, as no try block
    // surrounds them.
    image.Draw(painter, QRect(0, 0, image.Width(), image.Height()));
    image.Draw(painter, QRect(0, 0, image.Width(), image.Height()));
    painter.end();
    // The failed attempt counts as the one decode, so 1 after three draws means that it was not
    // repeated.
    QCOMPARE(image.DecodeCount(), 1);
    QVERIFY(!image.Decoded());
    QCOMPARE(QSize(image.Width(), image.Height()), QSize(32, 16)); // still the header's
    QCOMPARE(target, before);
}

void DecoderTest::loadsFromResource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("jpegCode"); // 0: no JPEG error
    QTest::addColumn<bool>("pictureError");

    QTest::newRow("embedded drawing") << ":/pictures/form1-lower.jpg" << QSize(460, 358) << 0 << false;
    // The resource exists and can be read but doesn't start with a JPEG marker, so the error comes
    // from the decoder and not from the picture.
    QTest::newRow("embedded resource that is no JPEG")
        << ":/layouts/Unit2.json" << QSize() << int(JERR_NO_SOI) << false;
    QTest::newRow("no such resource") << ":/pictures/none.jpg" << QSize() << 0 << true;
    QTest::newRow("a resource folder") << ":/pictures" << QSize() << 0 << true;
    // A path outside the resource system must give PictureError, not a read from disk.
    QTest::newRow("a file on disk") << "/etc/hostname" << QSize() << 0 << true;
}

void DecoderTest::loadsFromResource()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(int, jpegCode);
    QFETCH(bool, pictureError);

    TPicture picture;
    try {
        picture.LoadFromResource(path);
        // Reached when loading threw nothing, which is right just for a row that expects neither
        // kind of error.
        QVERIFY2(!jpegCode && !pictureError, "loaded");
    } catch (const JpegError& error) {
        QCOMPARE(error.Code(), jpegCode);
        // A failed load must leave the picture empty. The return keeps rows without a valid size
        // away from the drawing checks below.
        QVERIFY(picture.Empty());
        return;
    } catch (const PictureError& error) {
        QVERIFY2(pictureError, error.what());
        // The message has to name the path, so that a missing picture can be found.
        QVERIFY2(QString::fromUtf8(error.what()).contains(path), error.what());
        QVERIFY(picture.Empty());
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(picture.Graphic()->Stream(), file.readAll()); // byte for byte
    QCOMPARE(QSize(picture.Width(), picture.Height()), size);
    // Loading must not decode; the single decode is expected after the draw below.
    QCOMPARE(picture.Graphic()->DecodeCount(), 0);

    QImage target(size, QImage::Format_RGB32);
    QPainter painter(&target);
    picture.Draw(painter, QRect(QPoint(0, 0), size));
    painter.end();
    QCOMPARE(picture.Graphic()->DecodeCount(), 1);
    QCOMPARE(picture.Graphic()->Bitmap().size(), size);
    // The size was taken from the header before and must stay the same once the bitmap exists.
    QCOMPARE(QSize(picture.Width(), picture.Height()), size);
}

ROZDILY_TEST_MAIN(DecoderTest)
#include "tst_decoder.moc"
