/*
 * Answers the desktop's questions about the program with fixed texts and passes raise and quit on
 * as signals of the service, so no window is touched here.
 */
#include "shell/mpris_root_adaptor.h"

#include "shell/mpris_service.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Ondari");
}

QString MprisRootAdaptor::desktop_entry() const
{
    // The name of the installed ondari.desktop, without its extension.
    return QStringLiteral("ondari");
}

void MprisRootAdaptor::Raise()
{
    emit service_->raise_requested();
}

void MprisRootAdaptor::Quit()
{
    emit service_->quit_requested();
}
