/*
 * Compares the files on disk below a root directory with expectedFiles() and collects readable
 * lines, so one run reports several faults. An entry with an empty size goes to the sound test;
 * any other is loaded as an image and measured. A second pass takes shapedFaces() and reads pixels
 * of the cut-out windows, relying on the first pass to have reported pictures that do not load.
 */
#include "check.h"

#include "artwork.h"
#include "chime.h"
#include "faces.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace skin {
namespace {

QString describe(QSize s) { return QStringLiteral("%1×%2").arg(s.width()).arg(s.height()); }

void checkSound(const QString& path, const QString& name, QStringList& problems)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problems << name + QStringLiteral(": missing");
        return;
    }
    // A file that cannot be parsed leaves pcm false, so it falls into the first branch and the
    // later figures are not consulted.
    const WavSummary w = summariseWav(f.readAll());
    if (!w.pcm || w.sampleRate != 44100 || w.channels != 1 || w.bits != 16)
        problems << name + QStringLiteral(": not 44.1 kHz 16-bit mono PCM");
    else if (w.seconds <= 0.05 || w.seconds >= 1.0)
        problems << name + QStringLiteral(": lasts %1 s, the notice must stay under a second").arg(w.seconds);
    else if (w.peak >= 32767)
        problems << name + QStringLiteral(": clips");
    else if (w.peak < 3000)
        problems << name + QStringLiteral(": too quiet to be heard");
}

void checkShape(const QString& root, const ShapedFace& face, QStringList& problems)
{
    const QImage img(root + QLatin1Char('/') + face.file);
    if (img.isNull())
        return;  // already reported as missing
    // Alpha is masked off here and in isKey, so only red, green and blue decide a match.
    const QRgb key = face.key.rgb() & 0xFFFFFF;
    auto isKey = [&](int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == key; };
    if (!isKey(0, 0))
        problems << face.file + QStringLiteral(": the corner is not cut away");
    for (const QRect& r : face.controls) {
        // A picture of the wrong size still gets here; clipping keeps pixel() inside the image.
        const QRect clipped = r.intersected(img.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y)
            for (int x = clipped.left(); x <= clipped.right(); ++x)
                if (isKey(x, y)) {
                    problems << face.file + QStringLiteral(": the control at %1,%2 (%3) would be cut at %4,%5")
                                                .arg(r.x()).arg(r.y()).arg(describe(r.size())).arg(x).arg(y);
                    // Moving y to the last row ends the outer loop too, giving at most one line
                    // per control.
                    y = clipped.bottom();
                    break;
                }
    }
}

}  // namespace

QStringList checkResources(const QString& root)
{
    QStringList problems;
    for (const Expected& e : expectedFiles()) {
        const QString path = root + QLatin1Char('/') + e.path;
        if (e.size.isEmpty()) {
            checkSound(path, e.path, problems);
            continue;
        }
        const QImage img(path);
        if (img.isNull())
            problems << e.path + QStringLiteral(": missing or unreadable");
        else if (img.size() != e.size)
            problems << e.path + QStringLiteral(": is %1, the player expects %2")
                                     .arg(describe(img.size()), describe(e.size));
    }
    for (const ShapedFace& face : shapedFaces())
        checkShape(root, face, problems);
    return problems;
}

}  // namespace skin
