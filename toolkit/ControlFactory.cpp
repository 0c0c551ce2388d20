// Makes a window's controls from its layout document and binds their click events to the window's handlers.
#include "ControlFactory.h"

#include "ColorNames.h"
#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "TPicture.h"

#include <QMetaMethod>

// Turns a parsed layout into live widgets: the window's own properties are checked and set in one
// call, and another builds the controls as children of client_, setting up each one and then
// connecting its click to a slot found by name in the window's meta-object. Anything in the
// document that does not fit ends in an exception whose text carries the place string, which grows
// as the calls go deeper. The factory keeps only pointers and a reference, so window, client and
// base must outlive it.
ControlFactory::ControlFactory(QWidget* window, const QMetaObject& base, QWidget* client)
    : window_(window)
    , base_(base)
    , client_(client)
{
}

QFont ControlFactory::Font(const FontLayout& layout)
{
    QFont font(layout.family);
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels keeps text in step with the layout's pixel bounds; a point size would vary
    // with the screen's resolution.
    font.setPixelSize(layout.pixelHeight);
    font.setBold(layout.bold);
    return font;
}

QString ControlFactory::ShortClassName(const QMetaObject& meta)
{
    const QString name = QString::fromLatin1(meta.className());
    // Without a colon lastIndexOf gives -1, so mid(0) keeps the whole name; for "a::Form2" it
    // gives 2, and mid(3) leaves "Form2".
    return name.mid(name.lastIndexOf(u':') + 1);
}

void ControlFactory::Fail(const QString& place, const QString& field, const QString& problem)
{
    throw LayoutError(QStringLiteral("%1: field \"%2\" %3").arg(place, field, problem).toStdString());
}

void ControlFactory::CheckColor(const QString& place, const QString& field, const QString& color)
{
    if (!IsKnownColor(color))
        Fail(place, field, QStringLiteral("names an unknown colour \"%1\"").arg(color));
}

void ControlFactory::ApplyWindowProperties(const FormLayout& layout, const QString& place) const
{
    const QString className = ShortClassName(*window_->metaObject());
    // Compared before anything is set, so a document for another window leaves this one untouched.
    if (layout.className != className)
        Fail(place, QStringLiteral("class"),
            QStringLiteral("is \"%1\", but the window is a %2").arg(layout.className, className));
    window_->setWindowTitle(layout.caption);
    // ApplyNamedColor ignores names it does not know, so each colour is checked first to make a
    // misspelt one an error.
    CheckColor(place, QStringLiteral("color"), layout.color);
    ApplyNamedColor(window_, QPalette::Window, layout.color);
    CheckColor(place + QStringLiteral(": font"), QStringLiteral("color"), layout.font.color);
    ApplyNamedColor(window_, QPalette::WindowText, layout.font.color);
    window_->setFont(Font(layout.font));
}

std::vector<QWidget*> ControlFactory::MakeControls(const FormLayout& layout, const QString& place) const
{
    std::vector<QWidget*> controls;
    // The vector owns nothing: client_ is the parent of each control, so those made before a throw
    // stay its children and are deleted with it.
    for (const ControlLayout& control : layout.controls)
        controls.push_back(MakeControl(control, QStringLiteral("%1: control \"%2\"").arg(place, control.name)));
    return controls;
}

QWidget* ControlFactory::MakeControl(const ControlLayout& layout, const QString& place) const
{
    QWidget* control = nullptr;
    // Checked for every kind before a control exists, so a bad font colour is an error even on an
    // image or a button, which do not use it.
    if (layout.font) {
        CheckColor(place + QStringLiteral(": font"), QStringLiteral("color"), layout.font->color);
    }
    switch (layout.kind) {
    case ControlKind::Image: {
        auto* image = new TImage(client_);
        image->setGeometry(layout.bounds);
        if (!layout.picture.isEmpty())
            LoadPicture(image, layout.picture, place);
        control = image;
        break;
    }
    case ControlKind::Label: {
        auto* label = new TLabel(client_);
        // Measure once, with everything set: the stored size stands until then.
        label->SetAutoSize(false);
        label->setGeometry(layout.bounds);
        if (layout.font) {
            label->setFont(Font(*layout.font));
            ApplyNamedColor(label, QPalette::WindowText, layout.font->color);
        }
        label->SetAlignment(layout.alignment);
        label->SetTransparent(layout.transparent);
        label->SetCaption(layout.caption);
        // Comes last because caption and font decide the measured size; turned on earlier, it
        // could measure a half-configured label.
        label->SetAutoSize(layout.autoSize);
        control = label;
        break;
    }
    case ControlKind::Button: {
        auto* button = new TButton(client_);
        button->setGeometry(layout.bounds);
        // Push buttons are drawn by the style in its own text colour, as native buttons are.
        if (layout.font)
            button->setFont(Font(*layout.font));
        button->SetCaption(layout.caption);
        button->SetTabOrder(layout.tabOrder.value_or(1000));
        control = button;
        break;
    }
    }
    control->setObjectName(layout.name);
    BindClick(control, layout, place);
    return control;
}

void ControlFactory::LoadPicture(TImage* image, const QString& resource, const QString& place)
{
    const QString field = QStringLiteral("picture");
    try {
        image->Picture()->LoadFromResource(resource);
    } catch (const JpegError& error) {
        // Still a decoder error with its code, now saying where it lies.
        throw JpegError(error.Code(),
            QStringLiteral("%1: field \"%2\" names \"%3\", whose header cannot be read: %4")
                .arg(place, field, resource, QString::fromUtf8(error.what()))
                .toStdString());
    } catch (const PictureError& error) {
        // Other picture errors become a LayoutError, while a JpegError keeps its type and code for
        // the caller.
        Fail(place, field, QStringLiteral("cannot be loaded: %1").arg(QString::fromUtf8(error.what())));
    }
}

void ControlFactory::BindClick(QWidget* control, const ControlLayout& layout, const QString& place) const
{
    if (layout.onClick.isEmpty())
        return;
    // Looked up by signature at run time, so this works for whichever control class declares such
    // a signal; -1 means it has none.
    const int signalIndex = control->metaObject()->indexOfSignal("Click(QObject*)");
    if (signalIndex < 0)
        Fail(place, QStringLiteral("onClick"), QStringLiteral("is set, but this kind of control takes no clicks"));
    // The meta-object stores normalized signatures, so the name from the document is brought to
    // the same form: "Label8Click" becomes "Label8Click(QObject*)".
    const QByteArray signature
        = QMetaObject::normalizedSignature((layout.onClick + QStringLiteral("(QObject*)")).toUtf8());
    // Method indices run from the root class down, and methodCount includes inherited methods. If
    // base_ counts 40, indices 0 to 39 are its own and its ancestors', and 40 is the first
    // declared below it. A name not found gives -1, which fails the same comparison before
    // method() is asked.
    const int handlerIndex = window_->metaObject()->indexOfMethod(signature.constData());
    // A handler is a slot of the window's own class: a signal or a slot of Qt's classes or of
    // the toolkit's that happens to take a QObject* (destroyed, say) must not be reachable from
    // a document.
    const bool isHandler = handlerIndex >= base_.methodCount()
        && window_->metaObject()->method(handlerIndex).methodType() == QMetaMethod::Slot;
    if (!isHandler)
        Fail(place, QStringLiteral("onClick"),
            QStringLiteral("names \"%1\", which is no handler of %2")
                .arg(layout.onClick, ShortClassName(*window_->metaObject())));
    QObject::connect(
        control, control->metaObject()->method(signalIndex), window_, window_->metaObject()->method(handlerIndex));
}
