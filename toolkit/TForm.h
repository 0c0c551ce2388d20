// A top-level window built from its layout document, whose content scrolls when the window is too small.
#pragma once

#include "ErrorSink.h"
#include "KnownFrame.h"
#include "LayoutDocument.h"

#include <QScrollArea>
#include <functional>
#include <memory>
#include <vector>

class TButton;
class WindowPlacement;

class TForm : public QScrollArea {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }

    // False as soon as the window is asked to hide, also while it stays on the screen for the
    // window that replaces it.
    bool Visible() const;
    // True: shown in its normal state and made the active window, on the monitor of the window
    // it follows and, where the window system lets the program place it, where that window
    // stands; no larger than the monitor's work area. False: hidden; while another window
    // of the program is opening, only once that one has painted its first frame, so that the
    // screen is never without one of the program's windows.
    void SetVisible(bool visible);

    // As the close box: the window hides without asking anything, and tells of it by Closed;
    // the application that owns it ends the program if this is its main window.
    void Close() { close(); }

    // The outer size the layout asks for, frame included where the window system has one.
    QSize OuterSize() const;

    // The widget that holds the controls; it scrolls inside the window.
    QWidget* Client() const { return client_; }

    // Where the window's picture areas report a drawing that fails when it is first painted.
    void SetErrorSink(const ErrorSink& sink);

    // The program's windows, the main one first: those this window may replace when it opens,
    // and those that may be opening when it is asked to hide. Handed over by the application.
    using Companions = std::function<std::vector<TForm*>()>;
    void SetCompanions(Companions companions);
    // Where the program's windows keep the frame the window system last reported, handed over
    // by the application; a window alone keeps its own.
    void ShareKnownFrame(std::shared_ptr<KnownFrame> frame);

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
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FindControl(const QString& name, const QMetaObject& kind) const;
    void UpdateScrollRange();
    void FocusFirstButton();

    QWidget* client_;
    QString windowName_;
    WindowPlacement* placement_; // a child of the window
};
