// The widget style on Windows: Qt's Windows style, with the default button at rest as Windows 10 and 11 draw it.
#include "WidgetStyle.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

// With the client-area animations on (Windows' default), Qt's Windows style blends the default
// button's face with its "defaulted, animating" face in two-second cycles for as long as the
// button stays default: Windows 7's pulse. Windows 10 and 11 draw that button still, and the
// cycles kept the idle program repainting. Each cycle is an animation the style starts while it
// draws the button, its first frame the still face; ending it there leaves that face on the
// screen until the button is next drawn, and every other animation of the style (the fades
// between the normal, hovered and pressed faces, which Windows 10 and 11 have too) runs as before.
class StillDefaultButtonStyle final : public QProxyStyle {
public:
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButtonBevel && option->styleObject)
            EndPulse(*option->styleObject);
    }

private:
    // The style's animations are children of the object they animate; the pulse is the one of
    // the style's class for it.
    static void EndPulse(QObject& button)
    {
        const auto animations = button.findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly);
        for (QAbstractAnimation* animation : animations) {
            if (animation->inherits("QWindowsVistaPulse") && animation->state() == QAbstractAnimation::Running)
                animation->stop();
        }
    }
};

} // namespace

void WidgetStyle::Install(QApplication& application)
{
    // Without a base style the proxy draws with the one Qt chose for the platform (windowsvista;
    // the offscreen platform of the tests: Qt's fallback); the application owns it.
    application.setStyle(new StillDefaultButtonStyle);
}
