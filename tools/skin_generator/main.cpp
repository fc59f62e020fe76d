// Draws the player's artwork into resources/, or checks what is there.
//
//   ondari_skin_generator RESOURCES_DIR          (re)write every file
//   ondari_skin_generator --check RESOURCES_DIR  verify the files
#include "artwork.h"
#include "check.h"
#include "palette.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

namespace {

// Returns the exit status 1, so callers can report and leave in one return statement.
int fail(const QString& message)
{
    std::fprintf(stderr, "ondari_skin_generator: %s\n", qPrintable(message));
    return 1;
}

// A missing face would silently fall back to another and change the look.
QStringList missingFonts()
{
    // QFontInfo tells which family was really matched, so a name that differs from the requested
    // one means a substitute. The lookup needs the QGuiApplication that main creates first.
    QStringList missing;
    for (const QString& family : {skin::kSansSerif, skin::kTahoma, skin::kCalibri, skin::kScript})
        if (QFontInfo(skin::font(family, 12)).family() != family)
            missing << family;
    return missing;
}

// Fonts are checked before anything is drawn, so a missing one leaves the directory untouched. A
// later failure stops at once and keeps the pictures already saved.
int write(const QString& root)
{
    if (const QStringList missing = missingFonts(); !missing.isEmpty())
        return fail(QStringLiteral("fonts not installed: %1").arg(missing.join(QStringLiteral(", "))));
    const skin::Artwork art = skin::drawAll();
    for (const auto& [path, image] : art.images) {
        const QString target = root + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(target).path());
        if (!image.save(target, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(target));
    }
    const QString sound = root + QStringLiteral("/sounds/WAVE0.wav");
    QDir().mkpath(QFileInfo(sound).path());
    QFile f(sound);
    // write returns the number of bytes taken, or -1 on error, so a short write fails as well.
    if (!f.open(QIODevice::WriteOnly) || f.write(art.chime) != art.chime.size())
        return fail(QStringLiteral("cannot write %1").arg(sound));
    std::printf("wrote %zu pictures and the chime under %s\n", art.images.size(), qPrintable(root));
    return 0;
}

// Prints each problem on its own line before failing with the total, so one run shows them all.
int check(const QString& root)
{
    const QStringList problems = skin::checkResources(root);
    for (const QString& p : problems)
        std::fprintf(stderr, "%s\n", qPrintable(p));
    if (!problems.isEmpty())
        return fail(QStringLiteral("%1 problem(s) under %2").arg(problems.size()).arg(root));
    std::printf("all %zu files present and sound under %s\n", skin::expectedFiles().size(), qPrintable(root));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while QGuiApplication is constructed, so it must be set before that.
    // The default lets the tool run without a display, and a value already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Removing the flag lets it stand before or after the directory, and leaves one argument to
    // count.
    const bool checking = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() != 1)
        return fail(QStringLiteral("usage: ondari_skin_generator [--check] RESOURCES_DIR"));
    const QString root = QDir(args.first()).absolutePath();
    // Exceptions from drawing or checking end as a message and status 1 instead of terminating the
    // program.
    try {
        return checking ? check(root) : write(root);
    } catch (const std::exception& e) {
        return fail(QString::fromStdString(e.what()));
    }
}
