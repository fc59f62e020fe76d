/*
 * Gives the application one tool tip look and timing. Installing sets a Fusion-based proxy style,
 * then the tip palette and font, and last an application-wide event filter that shows the tips
 * itself.
 */
#include "ui/hint_style.h"

#include "ui/fonts.h"
#include "ui/skin.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

namespace {

class HintTimingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return HintStyle::k_show_delay_ms;
        // Zero ends Qt's grace period after a hint, so moving to the next control waits the full
        // 250 ms again.
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ToolTipLabelFrameWidth)
            return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

void HintStyle::install()
{
    static HintStyle* installed = nullptr;
    // Without an application nothing is marked as installed, so a later call can still succeed.
    if (installed || !qApp)
        return;
    // Fusion draws the same on every desktop, so the skin looks as designed.
    QApplication::setStyle(new HintTimingStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QPalette p = QToolTip::palette();
    p.setColor(QPalette::ToolTipBase, skin::k_colour);
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Window, skin::k_colour);
    p.setColor(QPalette::WindowText, Qt::black);
    QToolTip::setPalette(p);
    QToolTip::setFont(skin_font(SkinFont::Tahoma, 8));
    installed = new HintStyle(qApp);
    qApp->installEventFilter(installed);
}

bool HintStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QString hint = widget->toolTip();
    // Passing the event on lets Qt offer it to the parent widget, whose own hint may then show.
    if (hint.isEmpty())
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    // The explicit time replaces Qt's default, which grows with the text's length.
    QToolTip::showText(help->globalPos(), hint, widget, QRect(), k_hide_after_ms);
    return true;
}
