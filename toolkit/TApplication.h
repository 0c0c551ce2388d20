// The program's application object: makes and owns the windows, runs the message loop and ends the program.
#pragma once

#include "ApplicationIdentity.h"
#include "KnownFrame.h"

#include <QApplication>
#include <functional>
#include <memory>
#include <vector>

class TForm;
class TerminationSignals;

class TApplication : public QApplication {
    Q_OBJECT
public:
    // The program reads no command line: pass only its name. The identity is set at once, so
    // that every window is made with the program's icon and desktop id.
    TApplication(int& argc, char** argv, ApplicationIdentity identity = {});
    ~TApplication() override;

    // Registers the identity's fonts, once; the program has no initialisation step of its own.
    void Initialize();

    // Makes a window of class Form, hidden, and stores it in reference; the first window made
    // becomes the main window. If making it throws, reference stays empty and the error passes on.
    template <class Form, class... Arguments> void CreateForm(Form*& reference, Arguments&&... arguments)
    {
        reference = nullptr;
        auto form = std::make_unique<Form>(std::forward<Arguments>(arguments)...);
        reference = form.get();
        Adopt(std::move(form), [&reference] { reference = nullptr; });
    }

    // Shows the main window, handles events until the end is requested, then hides and
    // destroys the windows, the last made first. Returns the exit code, 0. In a browser page
    // it never returns: the page's loop runs the end, and the page learns the exit code.
    int Run();
    // Requests the end of the message loop and returns at once.
    void Terminate();
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return mainForm_; }
    // The windows in the order they were made.
    std::vector<TForm*> Forms() const;
    QString Title() const { return applicationName(); }

    // Shows the error box now, over window (none: centred on the screen). For errors outside
    // the message loop, such as at start-up.
    void ShowException(const QString& message, QWidget* window = nullptr);
    // Shows the error box once the current event is done, over the window whose event failed
    // if it is still there; play then goes on.
    void HandleException(const QString& message, QWidget* window = nullptr);

    // Where error boxes go: a critical message box, transient for and centred on window, by
    // default; tests put their own here, and an empty one brings the default back.
    using ErrorBox = std::function<void(QWidget* window, const QString& caption, const QString& message)>;
    void SetErrorBox(ErrorBox box);

    // Hides and destroys every window, the last made first, and forgets the main window.
    void DestroyForms();

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    // A window this application owns, and how to empty the reference it was stored in.
    struct OwnedForm {
        std::unique_ptr<TForm> form;
        std::function<void()> clearReference;
    };

    void Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference);
    // HandleException for what notify caught; ends the program with a fixed line if that runs out of memory.
    void HandleCaught(const char* what) noexcept;
    // A window has just been closed by the user or the window system.
    void FormClosed(TForm* form);

    std::vector<OwnedForm> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    QStringList fonts_;
    ErrorBox errorBox_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
    // Shared by the windows: the frame the window system last reported for one of them.
    std::shared_ptr<KnownFrame> knownFrame_ = std::make_shared<KnownFrame>();
};

// The one application object, made before the start-up routine runs.
extern TApplication* Application;
