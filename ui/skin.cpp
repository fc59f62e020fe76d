/*
 * Loads pictures, icons and data from the resources compiled into the program, building each path
 * from a number or name. Text passes through the raw data loader, is cut at its terminator and
 * then decoded. Nothing is cached here, so each call asks Qt for the resource again.
 */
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
    // A missing resource and an empty one look the same to the caller: both give no bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString text_resource(const QString& name)
{
    QByteArray bytes = data_resource(name);
    const qsizetype nul = bytes.indexOf('\0');
    // The cut comes before decoding, so bytes after the terminator never reach the text; without a
    // NUL the whole resource is used.
    if (nul >= 0)
        bytes.truncate(nul);
    return decode_cp1251(bytes);
}

QString text_box_style(const char* type)
{
    return QStringLiteral(
               "%1 { background: rgb(255,246,219); color: rgb(36,24,8); border: 1px solid rgb(105,63,4); }"
               "QScrollBar:vertical { background: rgb(255,236,170); width: 10px; margin: 0; border-left: 1px solid rgb(214,160,40); }"
               "QScrollBar::handle:vertical { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgb(255,222,110),"
               " stop:1 rgb(240,184,30)); border: 1px solid rgb(105,63,4); border-radius: 2px; min-height: 18px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(QString::fromLatin1(type));
}

} // namespace skin
