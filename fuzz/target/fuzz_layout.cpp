// libFuzzer target: any byte string given to the layout reader ends in a checked layout or a LayoutError naming the
// window.
#include "LayoutDocument.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "layout reader broke its contract: %s\n", what);
    std::abort();
}

// The reader's promise about a layout it returns: every number within the range it checks,
// every control named, and uniquely, and each field only where its kind of control has it.
void CheckLayout(const FormLayout& layout, const QString& windowName)
{
    constexpr int MaxCoordinate = 100000;
    if (layout.name != windowName)
        Broken("a layout of another window than asked for");
    if (layout.outerSize.width() < 1 || layout.outerSize.width() > MaxCoordinate || layout.outerSize.height() < 1
        || layout.outerSize.height() > MaxCoordinate)
        Broken("a window size out of range");
    auto checkFont = [](const FontLayout& font) {
        if (font.pixelHeight < 1 || font.pixelHeight > 1000)
            Broken("a font height out of range");
    };
    checkFont(layout.font);
    QSet<QString> names;
    for (const ControlLayout& control : layout.controls) {
        if (control.name.isEmpty() || names.contains(control.name))
            Broken("a control without a name of its own");
        names.insert(control.name);
        const QRect& bounds = control.bounds;
        if (bounds.left() < -MaxCoordinate || bounds.left() > MaxCoordinate || bounds.top() < -MaxCoordinate
            || bounds.top() > MaxCoordinate || bounds.width() < 0 || bounds.width() > MaxCoordinate
            || bounds.height() < 0 || bounds.height() > MaxCoordinate)
            Broken("control bounds out of range");
        if (control.font)
            checkFont(*control.font);
        if (control.tabOrder
            && (control.kind != ControlKind::Button || *control.tabOrder < 0 || *control.tabOrder > 1000))
            Broken("a tab order where there is none or out of range");
        if (!control.picture.isEmpty() && control.kind != ControlKind::Image)
            Broken("a picture on a control that shows none");
        if (control.kind != ControlKind::Label
            && (!control.autoSize || control.alignment != TextAlignment::Left || control.transparent))
            Broken("a label's field on another kind of control");
    }
}

void ReadAs(const QByteArray& document, const QString& windowName)
{
    try {
        CheckLayout(ReadLayout(document, windowName), windowName);
    } catch (const LayoutError& error) {
        // Every refusal names the window first, so the message leads to the document at fault.
        const QString prefix = QStringLiteral("Layout of window \"%1\": ").arg(windowName);
        if (!QString::fromStdString(error.what()).startsWith(prefix))
            Broken("an error that does not name the window");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        Broken("another exception than LayoutError");
    } catch (...) {
        Broken("something thrown that is no exception");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // fromRawData copies nothing, so ASan sees any read past the input's end.
    const QByteArray document = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Both windows' names, so that a document of either gets past the name check.
    ReadAs(document, QStringLiteral("Form2"));
    ReadAs(document, QStringLiteral("Form1"));
    return 0;
}
