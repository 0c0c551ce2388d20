// A top-level window built from its layout document, whose content scrolls when the window is too small.
#pragma once

#include "ErrorSink.h"
#include "LayoutDocument.h"

#include <QScrollArea>

class TButton;
class TImage;

class TForm : public QScrollArea {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }

    bool Visible() const { return isVisible(); }
    // True: shown in its normal state and made the active window. False: hidden.
    void SetVisible(bool visible);

    // As the close box: the window hides without asking anything, and tells of it by Closed;
    // the application that owns it ends the program if this is its main window.
    void Close() { close(); }

    // The outer size the layout asks for, frame included where the window system has one.
    QSize OuterSize() const { return outerSize_; }

    // The widget that holds the controls; it scrolls inside the window.
    QWidget* Client() const { return client_; }

    // Where the window's picture areas report a drawing that fails when it is first painted.
    void SetErrorSink(ErrorSink sink);

signals:
    // The window has just been closed by the user, the window system or Close.
    void Closed(TForm* form);

protected:
    // Builds the controls of the document in its order, binds their click events to this
    // window's handlers by name, and sets the window's own properties. Call it from the
    // constructor of the most derived class, whose handlers then exist. Throws LayoutError,
    // or JpegError for a picture whose header cannot be read.
    void LoadLayout(const QByteArray& document, const QString& windowName);

    // Finds a control made by LoadLayout, checking its kind. Throws LayoutError.
    template <class Control> void Bind(Control*& member, const char* name)
    {
        member = qobject_cast<Control*>(FindControl(QString::fromLatin1(name), Control::staticMetaObject));
    }

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FindControl(const QString& name, const QMetaObject& kind) const;
    QWidget* MakeControl(const ControlLayout& layout, const QString& place);
    void LoadPicture(TImage* image, const QString& resource, const QString& place);
    void BindClick(QWidget* control, const ControlLayout& layout, const QString& place);
    void UpdateScrollRange();
    void ApplyOuterSize();
    void FocusFirstButton();

    QWidget* client_;
    QString windowName_;
    QSize outerSize_;
    bool outerSizeApplied_ = false;
    ErrorSink errorSink_;
};
