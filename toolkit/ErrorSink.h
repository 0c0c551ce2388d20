// Where a control reports an error it cannot pass on to its caller, such as a paint that failed.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Takes the error's message and the window whose control met it.
using ErrorSink = std::function<void(QWidget* window, const QString& message)>;
