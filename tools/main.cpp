// picture-maker: renders a scene source into its pair of JFIF streams, an icon source into MAINICON, or the icon
// sources into the full-colour Windows icon.
#include "DiffReport.h"
#include "IconWriter.h"
#include "JfifWriter.h"
#include "SvgVariant.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

namespace {

// High enough that 2 px lines keep a crisp edge, low enough that the streams stay near the game's sizes.
constexpr int Quality = 92;

// Fail() gets this text through QString::fromLatin1, so it has to stay within Latin-1. It doubles
// as the error message for a missing command, an unknown one or a wrong argument count.
const char Usage[] = "usage: picture-maker pair SCENE.svg UPPER.jpg LOWER.jpg --upper-density dpi96|aspect "
                     "--lower-density dpi96|aspect\n"
                     "       picture-maker icon ICON.svg OUT.ico [OUT.png]\n"
                     "       picture-maker windows-icon OUT.ico [--keep KEPT.ico] SIZE[/DRAWN]=ICON.svg...\n"
                     "       picture-maker installer-picture ICON.svg OUT.bmp\n";

// Ends the current command by throwing, so callers need no code for the failed case. It may only
// be called below the try block in main(), which prints the message and turns it into exit code 2.
[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// QSaveFile collects the data in a temporary file and puts it in place of the target only in
// commit(). An open, write or commit that fails therefore ends in Fail() with an earlier file at
// that path still intact.
void WriteFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        Fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// The match is exact and case-sensitive. Any other word gives nullopt, which MakePair() answers
// with the usage text.
std::optional<JfifWriter::Density> ParseDensity(const QString& text)
{
    if (text == QLatin1String("dpi96"))
        return JfifWriter::Density::Dpi96;
    if (text == QLatin1String("aspect"))
        return JfifWriter::Density::Aspect;
    return std::nullopt;
}

// Filters and renders one side, with a separate message for each of the two steps that can fail.
// The path serves only for those messages; the text has already been read.
QImage RenderVariant(const QByteArray& svg, SvgVariant::Side side, const QString& path)
{
    const QByteArray text = SvgVariant::Filter(svg, side);
    if (text.isEmpty())
        Fail(QStringLiteral("%1 is not well-formed XML").arg(path));
    const QImage grey = SvgVariant::RenderGrey(text);
    if (grey.isNull())
        Fail(QStringLiteral("%1 does not render (no valid SVG with a pixel size)").arg(path));
    return grey;
}

int MakePair(const QStringList& args)
{
    // Three paths plus two options with a value each make seven arguments, in this fixed order.
    // The count is tested first because the indexing after it relies on it.
    if (args.size() != 7 || args[3] != QLatin1String("--upper-density") || args[5] != QLatin1String("--lower-density"))
        Fail(QString::fromLatin1(Usage));
    const auto upperDensity = ParseDensity(args[4]);
    const auto lowerDensity = ParseDensity(args[6]);
    if (!upperDensity || !lowerDensity)
        Fail(QString::fromLatin1(Usage));

    // Both sides are rendered and encoded before the first write, so a scene that fails to render
    // leaves both output files as they were.
    const QByteArray svg = ReadFile(args[0]);
    const QImage upper = RenderVariant(svg, SvgVariant::Side::Upper, args[0]);
    const QImage lower = RenderVariant(svg, SvgVariant::Side::Lower, args[0]);
    const QByteArray upperJpeg = JfifWriter::EncodeGrey(upper, *upperDensity, Quality);
    const QByteArray lowerJpeg = JfifWriter::EncodeGrey(lower, *lowerDensity, Quality);
    WriteFile(args[1], upperJpeg);
    WriteFile(args[2], lowerJpeg);

    // The comparison works on the decoded streams, not on the rendered images, so it sees what a
    // reader of the files gets, JPEG losses included.
    const auto result = DiffReport::Compare(JfifWriter::DecodeRgb(upperJpeg), JfifWriter::DecodeRgb(lowerJpeg));
    QTextStream out(stdout);
    out << QStringLiteral("%1: %2 x %3, quality %4\n").arg(args[0]).arg(upper.width()).arg(upper.height()).arg(Quality);
    out << QStringLiteral("  %1: %2 bytes\n  %3: %4 bytes\n")
               .arg(args[1])
               .arg(upperJpeg.size())
               .arg(args[2])
               .arg(lowerJpeg.size());
    out << DiffReport::Format(result);
    // Pixels that are not grey give exit code 1, with both files already written and the report
    // printed. Code 2 from main() means the command was broken off.
    return result.nonGreyUpper == 0 && result.nonGreyLower == 0 ? 0 : 1;
}

int MakeIcon(const QStringList& args)
{
    if (args.size() != 2 && args.size() != 3)
        Fail(QString::fromLatin1(Usage));
    constexpr int Size = 32;
    const QImage argb = SvgVariant::RenderArgb(ReadFile(args[0]), Size);
    if (argb.isNull())
        Fail(QStringLiteral("%1 does not render").arg(args[0]));
    const QImage quantised = IconWriter::Quantise(argb);
    WriteFile(args[1], IconWriter::IcoFile(quantised));
    // The PNG is the quantised image, the same one that went into the icon file. It is written
    // last, so a failure here leaves the new icon file in place.
    if (args.size() == 3 && !quantised.save(args[2], "PNG"))
        Fail(QStringLiteral("cannot write %1").arg(args[2]));
    return 0;
}

// Each image SIZE px square, its source drawn at DRAWN px (SIZE when not given) in its middle: the
// small sizes have pixel-grid drawings of their own, which would blur if scaled.
// With --keep, the images of KEPT.ico come first, byte for byte: the program's own icon keeps its
// classic image beside the full-colour ones.
int MakeWindowsIcon(QStringList args)
{
    // The list is passed by value, so taking entries off it does not touch the caller's. With no
    // arguments at all, the empty check further down reports the usage.
    const QString out = args.isEmpty() ? QString() : args.takeFirst();
    QByteArray kept;
    if (args.size() >= 2 && args[0] == QLatin1String("--keep")) {
        kept = ReadFile(args[1]);
        args = args.mid(2);
    }
    // At least one new image is required, even when there is one to keep.
    if (args.isEmpty())
        Fail(QString::fromLatin1(Usage));
    QList<QImage> images;
    for (const QString& image : args) {
        // For "48/40=a.svg" the first equals sign is at 5, giving size 48, drawn 40 and source
        // "a.svg". Without one, left(-1) returns the whole string, so sizes[0] still exists and
        // the check below rejects the argument.
        const qsizetype equals = image.indexOf(u'=');
        const QStringList sizes = image.left(equals).split(u'/');
        bool sizeRead = false;
        // True from the start only for a single number, where drawn simply takes over size. With
        // two numbers, toInt() sets it.
        bool drawnRead = sizes.size() == 1;
        const int size = sizes[0].toInt(&sizeRead);
        const int drawn = sizes.size() == 2 ? sizes[1].toInt(&drawnRead) : size;
        if (equals < 0 || sizes.size() > 2 || !sizeRead || !drawnRead || size < 1 || size > 256 || drawn < 1
            || drawn > size)
            Fail(QStringLiteral("%1: give each image as SIZE[/DRAWN]=ICON.svg, 1 to 256 px").arg(image));
        const QString source = image.mid(equals + 1);
        const QImage argb = SvgVariant::RenderArgb(ReadFile(source), size, drawn);
        if (argb.isNull())
            Fail(QStringLiteral("%1 does not render").arg(source));
        images.append(argb);
    }
    const QByteArray ico = IconWriter::IcoFile(images, kept);
    if (ico.isEmpty())
        Fail(QStringLiteral("the icon to keep is not a readable .ico file"));
    WriteFile(out, ico);
    return 0;
}

// The picture beside the installer's welcome and finish pages (164 x 314 px, the size the pages
// are laid out for): the icon on white, in the upper part, where the pages leave it clear.
int MakeInstallerPicture(const QStringList& args)
{
    if (args.size() != 2)
        Fail(QString::fromLatin1(Usage));
    constexpr int Width = 164;
    constexpr int Height = 314;
    constexpr int IconSize = 128;
    const QImage icon = SvgVariant::RenderArgb(ReadFile(args[0]), IconSize);
    if (icon.isNull())
        Fail(QStringLiteral("%1 does not render").arg(args[0]));
    QImage picture(Width, Height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Gives x = (164 - 128) / 2 = 18 and y = 18 + 16 = 34, so the icon covers rows 34 to 161 of
    // 314. The width is used for y as well, to base the top margin on the side margin.
    painter.drawImage((Width - IconSize) / 2, (Width - IconSize) / 2 + 16, icon);
    // The painter has to let go of the picture before it is converted and saved.
    painter.end();
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Encoding into memory first lets WriteFile() replace the target in one step. The conversion
    // drops the unused fourth byte of each pixel, for a 24-bit BMP.
    if (!picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP"))
        Fail(QStringLiteral("cannot write %1 as BMP").arg(args[1]));
    WriteFile(args[1], bmp);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Rendering needs fonts but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must come after the platform variable is set, since the constructor reads it to load the
    // platform plugin.
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.isEmpty())
            Fail(QString::fromLatin1(Usage));
        const QString command = args.takeFirst();
        if (command == QLatin1String("pair"))
            return MakePair(args);
        if (command == QLatin1String("icon"))
            return MakeIcon(args);
        if (command == QLatin1String("windows-icon"))
            return MakeWindowsIcon(args);
        if (command == QLatin1String("installer-picture"))
            return MakeInstallerPicture(args);
        Fail(QString::fromLatin1(Usage));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picture-maker: %s\n", e.what());
        return 2;
    }
}
