/*
 * Shows the program's messages and questions in modal boxes, through an interface whose
 * implementation can be swapped at run time. Callers go through Prompter::current(), which looks
 * up the replacement on each call.
 */
#include "catalogue/prompter.h"

#include <QMessageBox>

#include <utility>

namespace {

QString shown(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

class MessageBoxPrompter final : public Prompter {
public:
    void inform(QWidget* parent, const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, caption, shown(text), QMessageBox::Ok, parent);
        box.exec();
    }

    bool ask_yes_no(QWidget* parent, const QString& caption, const QString& text, Sign sign) override
    {
        const QMessageBox::Icon icon = sign == Sign::stop ? QMessageBox::Critical : QMessageBox::NoIcon;
        QMessageBox box(icon, caption, shown(text), QMessageBox::Yes | QMessageBox::No, parent);
        // A deletion has to be meant: Enter alone keeps the station.
        box.setDefaultButton(QMessageBox::No);
        // Anything but Yes counts as a refusal, closing the box included.
        return box.exec() == QMessageBox::Yes;
    }
};

MessageBoxPrompter g_message_boxes;
// Not owned: a replacement must outlive its time here. Null selects the message boxes.
Prompter* g_current = nullptr;

} // namespace

Prompter& Prompter::current()
{
    return g_current ? *g_current : g_message_boxes;
}

Prompter* Prompter::set_current(Prompter* prompter)
{
    return std::exchange(g_current, prompter);
}
