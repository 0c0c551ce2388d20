// The program's application object: makes and owns the windows, runs the message loop and ends the program.
#include "TApplication.h"

#include "ApplicationIcon.h"
#include "MessageLoop.h"
#include "PrivateFontSet.h"
#include "ProgramEnd.h"
#include "Resources.h"
#include "TForm.h"
#include "TerminationSignals.h"
#include "ToolkitAccessibility.h"
#include "WidgetStyle.h"

#include <QPointer>
#include <QSessionManager>
#include <algorithm>
#include <exception>
#include <new>

TApplication* Application = nullptr;

namespace {

// The base class connects to the window system as it is made: the platform's choices for that
// connection come first.
int& PrepareConnection(int& argc)
{
    PrivateFontSet::BeforeApplication();
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv, ApplicationIdentity identity)
    : QApplication(PrepareConnection(argc), argv)
    , fonts_(std::move(identity.fonts))
    , errorBox_(MessageLoop::ShowCriticalBox)
    , terminationSignals_(std::make_unique<TerminationSignals>())
{
    Application = this;
    // Ending is decided by the windows' own rules, not by the last window closing.
    setQuitOnLastWindowClosed(false);
    if (!identity.desktopFileName.isEmpty())
        setDesktopFileName(identity.desktopFileName);
    if (const QIcon icon = ApplicationIcon(identity); !icon.isNull())
        setWindowIcon(icon);
    InstallToolkitAccessibility();
    WidgetStyle::Install(*this);
    // Desktop shutdown, logout and termination signals end the program without a question.
    connect(terminationSignals_.get(), &TerminationSignals::Received, this, &TApplication::Terminate);
    connect(this, &QGuiApplication::commitDataRequest, this,
        [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
    connect(this, &QGuiApplication::saveStateRequest, this,
        [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
}

TApplication::~TApplication()
{
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // Before anything asks Qt for a font, so that Qt's font database holds the given faces only;
    // the font set is made once a process, and a later call changes nothing.
    PrivateFontSet::Install(fonts_);
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference)
{
    TForm* adopted = form.get();
    connect(adopted, &TForm::Closed, this, &TApplication::FormClosed);
    adopted->SetErrorSink([this](QWidget* window, const QString& message) { HandleException(message, window); });
    adopted->SetCompanions([this] { return Forms(); });
    adopted->ShareKnownFrame(knownFrame_);
    forms_.push_back({ std::move(form), std::move(clearReference) });
    if (!mainForm_)
        mainForm_ = adopted;
}

std::vector<TForm*> TApplication::Forms() const
{
    std::vector<TForm*> forms;
    for (const OwnedForm& owned : forms_)
        forms.push_back(owned.form.get());
    return forms;
}

int TApplication::Run()
{
    const auto end = [this] {
        DestroyForms();
        terminated_ = false;
        return 0;
    };
    if (!mainForm_ || terminated_)
        return end();
    mainForm_->SetVisible(true);
    return MessageLoop::Run(end);
}

void TApplication::Terminate()
{
    terminated_ = true;
    MessageLoop::Quit();
}

void TApplication::DestroyForms()
{
    mainForm_ = nullptr;
    while (!forms_.empty()) {
        OwnedForm last = std::move(forms_.back());
        forms_.pop_back();
        last.form->hide();
        // Nothing may reach a window through its reference while it is being destroyed.
        last.clearReference();
        last.form.reset();
    }
}

void TApplication::FormClosed(TForm* form)
{
    if (form == mainForm_) {
        Terminate();
        return;
    }
    // A window that is not the main one only hides. Once none is left on the screen nothing
    // could bring one back, so the program ends as if the main window had been closed.
    const bool anotherVisible = std::any_of(forms_.begin(), forms_.end(),
        [form](const OwnedForm& other) { return other.form.get() != form && other.form->Visible(); });
    if (!anotherVisible)
        Terminate();
}

void TApplication::SetErrorBox(ErrorBox box)
{
    errorBox_ = box ? std::move(box) : ErrorBox(MessageLoop::ShowCriticalBox);
}

void TApplication::ShowException(const QString& message, QWidget* window)
{
    errorBox_(window, Title(), message);
}

void TApplication::HandleException(const QString& message, QWidget* window)
{
    // Never open a modal box inside the event that failed (a paint, say): queue it. The window
    // may be gone by then; the box then stands on its own.
    QMetaObject::invokeMethod(
        this, [this, message, window = QPointer<QWidget>(window)] { ShowException(message, window); },
        Qt::QueuedConnection);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt does not let exceptions pass through its event loop: this is where they stop. Telling of
    // an error needs memory (its text, the queued box): without any the program ends with a fixed
    // line instead, and so it does when the telling itself runs out.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ProgramEnd::OutOfMemory();
    } catch (const std::exception& error) {
        HandleCaught(error.what());
    } catch (...) {
        HandleCaught(nullptr);
    }
    return false;
}

void TApplication::HandleCaught(const char* what) noexcept
{
    try {
        HandleException(what ? QString::fromUtf8(what) : QStringLiteral("Unknown error"));
    } catch (const std::bad_alloc&) {
        ProgramEnd::OutOfMemory();
    }
}

bool TApplication::event(QEvent* event)
{
    // The desktop session ending arrives as a quit request: end without asking any window.
    if (event->type() == QEvent::Quit) {
        Terminate();
        return true;
    }
    return QApplication::event(event);
}
