#include "ui/skin.h"

#include "platform/codepage.h"

#include <QFile>
#include <QIcon>

namespace skin {

QPixmap bitmap(int n)
{
    return QPixmap(QStringLiteral(":/skin/BITMAP%1.png").arg(n));
}

QPixmap logo()
{
    return QPixmap(QStringLiteral(":/skin/LOGO.png"));
}

QIcon icon(int n)
{
    return QIcon(QStringLiteral(":/icons/ICON%1.png").arg(n));
}

QByteArray data_resource(const QString& name)
{
    QFile f(QStringLiteral(":/data/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString text_resource(const QString& name)
{
    QByteArray bytes = data_resource(name);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return decode_cp1251(bytes);
}

} // namespace skin
