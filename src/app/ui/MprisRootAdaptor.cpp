/*
 * Forwards Raise, Quit and CanRaise to the service, and splits the comma-separated
 * TESSARO_MIME_TYPES text into a list, dropping empty entries.
 */
#include "app/ui/MprisRootAdaptor.h"

#include "app/ui/MprisService.h"

CMprisRootAdaptor::CMprisRootAdaptor(CMprisService& service)
    : QDBusAbstractAdaptor(&service), service_(service)
{
}

bool CMprisRootAdaptor::CanRaise() const
{
    return service_.CanRaise();
}

QStringList CMprisRootAdaptor::SupportedMimeTypes() const
{
    return QString::fromUtf8(TESSARO_MIME_TYPES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void CMprisRootAdaptor::Raise()
{
    service_.Raise();
}

void CMprisRootAdaptor::Quit()
{
    service_.Quit();
}
