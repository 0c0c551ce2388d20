// The program's application object: makes and owns the windows, runs the message loop and ends the program.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <vector>

class TForm;
class TerminationSignals;

class TApplication : public QApplication {
    Q_OBJECT
public:
    // The game reads no command line: pass only the program's name.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Registers the embedded fonts; the program has no initialisation step of its own.
    void Initialize();

    // Makes a window of class Form, hidden, and stores it in reference; the first window made
    // becomes the main window. If making it throws, reference stays empty and the error passes on.
    template <class Form, class... Arguments> void CreateForm(Form*& reference, Arguments&&... arguments)
    {
        reference = nullptr;
        auto form = std::make_unique<Form>(std::forward<Arguments>(arguments)...);
        reference = form.get();
        Adopt(form.release(), [&reference] { reference = nullptr; });
    }

    // Shows the main window, handles events until the end is requested, then hides and
    // destroys the windows, the last made first. Returns the exit code, 0.
    int Run();
    // Requests the end of the message loop and returns at once.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Hides every visible window, and brings back those that were visible.
    void Minimize();
    void Restore();

    TForm* MainForm() const { return mainForm_; }
    const std::vector<TForm*>& Forms() const { return forms_; }
    QString Title() const { return applicationName(); }

    // Shows the error box now. For errors outside the message loop, such as at start-up.
    void ShowException(const QString& message);
    // Shows the error box once the current event is done; play then goes on.
    void HandleException(const QString& message);

    // Where error boxes go: a critical message box by default; tests put their own here.
    using ErrorBox = std::function<void(const QString& caption, const QString& message)>;
    void SetErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

    // Hides and destroys every window, the last made first, and forgets the main window.
    void DestroyForms();

    // Called by a window that has just been closed by the user or the window system.
    void FormClosed(TForm* form);

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    void Adopt(TForm* form, std::function<void()> clearReference);

    std::vector<TForm*> forms_;
    std::vector<std::function<void()>> clearReferences_;
    std::vector<TForm*> minimized_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool fontsRegistered_ = false;
    ErrorBox errorBox_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
};

// The one application object, made before the start-up routine runs.
extern TApplication* Application;
