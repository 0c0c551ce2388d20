// The program's application object: makes and owns the windows, runs the message loop and ends the program.
#include "toolkit/TApplication.h"

#include "toolkit/IconPixels.h"
#include "toolkit/PrivateFontSet.h"
#include "toolkit/Resources.h"
#include "toolkit/TForm.h"
#include "toolkit/TerminationSignals.h"
#include "toolkit/ToolkitAccessibility.h"

#include <QDir>
#include <QMessageBox>
#include <QSessionManager>
#include <algorithm>
#include <exception>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , terminationSignals_(std::make_unique<TerminationSignals>())
{
    Application = this;
    // Ending is decided by the windows' own rules, not by the last window closing.
    setQuitOnLastWindowClosed(false);
    setDesktopFileName(QStringLiteral("cz.rozdily.Rozdily")); // the installed entry's id: docks match our windows to it
    setWindowIcon(IconFromPixels(ReadResource(QStringLiteral(":/pictures/MAINICON.pixels"))));
    InstallToolkitAccessibility();
    errorBox_
        = [](const QString& caption, const QString& message) { QMessageBox::critical(nullptr, caption, message); };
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
    // Once per process: registering a face again would only add a duplicate of it.
    if (fontsRegistered_)
        return;
    fontsRegistered_ = true;
    // Before anything asks Qt for a font, so that Qt's font database holds the embedded faces only.
    const QDir fonts(QStringLiteral(":/fonts"));
    QStringList faces;
    for (const QString& file : fonts.entryList(QDir::Files))
        faces << fonts.filePath(file);
    PrivateFontSet::Install(faces);
}

void TApplication::Adopt(TForm* form, std::function<void()> clearReference)
{
    forms_.push_back(form);
    clearReferences_.push_back(std::move(clearReference));
    if (!mainForm_)
        mainForm_ = form;
}

int TApplication::Run()
{
    if (mainForm_ && !terminated_) {
        mainForm_->SetVisible(true);
        exec();
    }
    DestroyForms();
    terminated_ = false;
    return 0;
}

void TApplication::Terminate()
{
    terminated_ = true;
    exit(0);
}

void TApplication::Minimize()
{
    // Minimising a program that is minimised already must not forget which windows to bring
    // back: those stay on the list until Restore.
    for (TForm* form : forms_)
        if (form->isVisible() && !form->isMinimized()) {
            if (std::find(minimized_.begin(), minimized_.end(), form) == minimized_.end())
                minimized_.push_back(form);
            form->showMinimized();
        }
}

void TApplication::Restore()
{
    for (TForm* form : minimized_) {
        // One the player has brought back or closed meanwhile stays as it is.
        if (!form->isVisible() || !form->isMinimized())
            continue;
        form->showNormal();
        form->activateWindow();
    }
    minimized_.clear();
}

void TApplication::DestroyForms()
{
    while (!forms_.empty()) {
        TForm* form = forms_.back();
        form->hide();
        delete form;
        clearReferences_.back()();
        forms_.pop_back();
        clearReferences_.pop_back();
    }
    minimized_.clear();
    mainForm_ = nullptr;
}

void TApplication::FormClosed(TForm* form)
{
    if (form == mainForm_) {
        Terminate();
        return;
    }
    // A window that is not the main one only hides. Once none is left on the screen nothing
    // could bring one back, so the program ends as if the main window had been closed.
    const bool anotherVisible = std::any_of(
        forms_.begin(), forms_.end(), [form](TForm* other) { return other != form && other->isVisible(); });
    if (!anotherVisible)
        Terminate();
}

void TApplication::ShowException(const QString& message)
{
    errorBox_(Title(), message);
}

void TApplication::HandleException(const QString& message)
{
    // Never open a modal box inside the event that failed (a paint, say): queue it.
    QMetaObject::invokeMethod(
        this, [this, message] { ShowException(message); }, Qt::QueuedConnection);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt does not let exceptions pass through its event loop: this is where they stop.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(QString::fromUtf8(error.what()));
    } catch (...) {
        HandleException(QStringLiteral("Unknown error"));
    }
    return false;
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
