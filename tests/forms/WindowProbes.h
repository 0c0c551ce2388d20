// Small observers shared by the window tests: which controls clicked, what the labels show, what a window looks like.
#pragma once

#include "TButton.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <cstdint>

namespace Probes {

inline const QStringList HotSpotNames = { "Label8", "Label9", "Label10", "Label11", "Label12" };
inline const QStringList EvaluationNames = { "Label13", "Label14", "Label15", "Label16" };

inline std::int32_t FoundCount(const QString& window)
{
    return window == u"Form2" ? Unit2::FoundCount : Unit1::FoundCount;
}

inline TLabel* LabelOf(TForm* form, const QString& name)
{
    return form->Client()->findChild<TLabel*>(name, Qt::FindDirectChildrenOnly);
}

inline TButton* ButtonOf(TForm* form, const QString& name)
{
    return form->Client()->findChild<TButton*>(name, Qt::FindDirectChildrenOnly);
}

inline QStringList Captions(TForm* form, const QStringList& names)
{
    QStringList captions;
    for (const QString& name : names)
        captions << LabelOf(form, name)->Caption();
    return captions;
}

// The hot spots that show the mark, in name order.
inline QStringList Marked(TForm* form)
{
    QStringList marked;
    for (const QString& name : HotSpotNames)
        if (LabelOf(form, name)->Caption() == u"X")
            marked << name;
    return marked;
}

// Everything the window shows, as the window system would put it on the screen.
inline QImage Screen(TForm* form)
{
    QCoreApplication::processEvents();
    return form->grab().toImage();
}

// Records every Click of every label and button of a window, by control name, in order.
class ClickRecorder : public QObject {
public:
    explicit ClickRecorder(TForm* form)
    {
        for (TLabel* label : form->Client()->findChildren<TLabel*>(Qt::FindDirectChildrenOnly))
            connect(label, &TLabel::Click, this, [this, label] { clicks << label->objectName(); });
        for (TButton* button : form->Client()->findChildren<TButton*>(Qt::FindDirectChildrenOnly))
            connect(button, &TButton::Click, this, [this, button] { clicks << button->objectName(); });
    }
    QStringList clicks;
};

// Counts the events of some types that reach a widget.
class EventCounter : public QObject {
public:
    EventCounter(QWidget* widget, QList<QEvent::Type> types)
        : types_(std::move(types))
    {
        widget->installEventFilter(this);
    }
    int Count(QEvent::Type type) const { return counts_.value(type); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (types_.contains(event->type()))
            ++counts_[event->type()];
        return false;
    }

private:
    QList<QEvent::Type> types_;
    QHash<QEvent::Type, int> counts_;
};

} // namespace Probes
