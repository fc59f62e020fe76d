#pragma once

#include <QObject>

// The one hint manager of the program: plain tool tips in the skin colour, "Tahoma"
// 8 pt, shown 250 ms after the pointer stops over a control, hidden after 5 s.
class HintStyle : public QObject {
    Q_OBJECT
public:
    static constexpr int k_show_delay_ms = 250;
    static constexpr int k_hide_after_ms = 5000;

    // Installs the style on the running application (once).
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
