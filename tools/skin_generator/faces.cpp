/*
 * Draws the windows of the player and their buttons, and stores the pictures in an Artwork under
 * their bitmap numbers. A cut-out window is painted on a Face through a Pen, finished() turns it
 * into the host picture, and the buttons are then cut from that host, so the pixels around a
 * button match what lies under it. The decoration must therefore be complete before the first
 * putButton. Numbers and sizes must agree with kRuns in artwork.cpp, since drawAll() throws on a
 * picture that is absent, surplus or of another size. shapedFaces() names the areas of the cut-out
 * faces that hold controls.
 */
#include "faces.h"

#include "artwork.h"
#include "kit.h"

#include <QFontMetricsF>

#include <cmath>

namespace skin {
namespace {

// Headings sit in the top band, clear of every control the program places.
constexpr QPoint kHeadingAt{10, 4};
// Shared by the editor, update and search windows as the last argument of Face; the other faces
// pass a number of their own.
constexpr int kDialogBand = 24;

QImage spectrumWell()
{
    QImage img(layout::control::spectrum.size(), QImage::Format_RGB32);
    Pen p(img);
    p.fillRect(img.rect(), vertical(img.rect(), kSpectrumTop, kSpectrumBottom));
    p.setRenderHint(QPainter::Antialiasing, false);
    // A dim foot under each of the bars the display can show (5 wide, 6
    // apart) so the well reads as an analyser while nothing plays.
    p.setPen(kSpectrumSlot);
    // Line ends are inclusive, so x + 4 makes a foot of five pixels. At the 108 pixels kRuns gives
    // bitmap 41, x runs 0, 6 and so on to 102, which makes 18 feet, the last from 102 to 106. The
    // std::min keeps a foot inside a well whose width cuts it short.
    for (int x = 0; x < img.width(); x += 6)
        p.drawLine(x, img.height() - 1, std::min(x + 4, img.width() - 1), img.height() - 1);
    return img;
}

QImage statusWell()
{
    QImage img(layout::control::status.size(), QImage::Format_RGB32);
    Pen p(img);
    p.fillRect(img.rect(), vertical(img.rect(), kStatusTop, kStatusBottom));
    p.setRenderHint(QPainter::Antialiasing, false);
    QColor shade = kDeepShade;
    // At 70 of 255 about a quarter of the shade shows, so the top row is darkened and the gradient
    // still comes through.
    shade.setAlpha(70);
    p.setPen(shade);
    p.drawLine(0, 0, img.width() - 1, 0);
    return img;
}

// A flat skin-coloured surface: pages and panels the program fills itself.
QImage plain(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(kSkin);
    return img;
}

// An engraved horizontal or vertical rule.
void drawRule(QPainter& p, QPoint from, QPoint to)
{
    // Callers go on drawing with antialiasing and their own pen, so both are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(206, 142, 8));
    p.drawLine(from, to);
    p.setPen(kGleam);
    // The light line lies one pixel below a horizontal rule or to the right of a vertical one: a
    // rule at y 23 gets its gleam at y 24. A slanted line would be taken for a vertical one.
    const QPoint step = from.y() == to.y() ? QPoint(0, 1) : QPoint(1, 0);
    p.drawLine(from + step, to + step);
    p.restore();
}

// Rows of a face seen through a strip picture placed at `place` over it;
// rows that fall outside the window are never shown and stay the key.
QImage strip(const QImage& face, const QRect& place, const QColor& key)
{
    QImage out(place.size(), QImage::Format_RGB32);
    // The fill must come first, because drawImage covers only the part of `place` that lies on the
    // face.
    out.fill(key);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), face, place);
    return out;
}

}  // namespace

// Each key must be the one the drawing function hands to Face: magenta for the control window,
// white for the others. A control added or moved near a cut-out edge belongs in its face's list
// too. The list window is absent because it is a plain rectangle. The table is built on the first
// call and shared afterwards.
const std::vector<ShapedFace>& shapedFaces()
{
    using namespace layout;
    static const std::vector<ShapedFace> faces = {
        {bitmapPath(1), kMagentaKey,
         {control::playStop, control::close, control::list, control::menu, control::spectrum, control::status,
          control::volume, control::volumeDown, control::volumeUp, control::record, control::link, control::pause,
          control::titleStart}},
        {bitmapPath(42), kWhiteKey, {editor::close, editor::save, {14, 27, 265, 123}}},
        {bitmapPath(76), kWhiteKey, {{25, 24, 290, 220}, recorder::stop, recorder::tray}},
        {bitmapPath(87), kWhiteKey, {about::title, about::text, about::counterHeading, about::counter, about::close}},
        {bitmapPath(91), kWhiteKey, {equalizer::close, equalizer::bandPanel}},
        {bitmapPath(102), kWhiteKey, {settings::tabs, settings::close}},
        {bitmapPath(119), kWhiteKey, {{10, 30, 360, 37}, update::notes, update::close, update::download, update::corner}},
        {QStringLiteral("skin/LOGO.png"), kWhiteKey, {logo::progress, logo::version}},
        {bitmapPath(133), kWhiteKey,
         {search::close, search::fields, search::table, search::status, search::more, search::folder, search::add}},
    };
    return faces;
}

void drawControlWindow(Artwork& art)
{
    using namespace layout::control;
    // The two wells are stored as pictures of their own and also painted into the face, so both
    // show the same pixels.
    const QImage spectrumPicture = spectrumWell();
    const QImage statusPicture = statusWell();
    art.put(41, spectrumPicture);
    art.put(17, statusPicture);

    Face face(size, faceSilhouette(size), kMagentaKey, 34);
    {
        // The block destroys the painter before finished() is called, so the drawing is over when
        // the host is made.
        Pen p(face.image());
        // One display: the spectrum above the status line in a shared bezel.
        p.drawImage(spectrum.topLeft(), spectrumPicture);
        p.drawImage(status.topLeft(), statusPicture);
        drawWellFrame(p, spectrum.united(status));

        // The play button is seated in a shallow bowl.
        const QPointF seat = QRectF(playStop).center();
        // Dark at the top and light at the bottom makes the bowl look sunken. Its radius of 18.5
        // exceeds the 17 of the 34-pixel play button, so a rim of 1.5 pixels stays visible.
        QLinearGradient bowl(seat - QPointF(0, 18), seat + QPointF(0, 18));
        bowl.setColorAt(0, QColor(214, 148, 8));
        bowl.setColorAt(1, QColor(255, 232, 160));
        p.setPen(QPen(QColor(150, 96, 6, 150), 1));
        p.setBrush(bowl);
        p.drawEllipse(seat, 18.5, 18.5);

        // The volume ladder is filled with the skin colour by the program;
        // give it a slot between the two volume buttons.
        drawWellFrame(p, volume);

        // The bit-rate label opens a menu: a faint chip says it is clickable.
        p.setPen(QPen(kShade, 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel outwards puts the one-pixel pen on the ring of pixels just outside the
        // label's area, so the chip does not run under the label.
        p.drawRoundedRect(QRectF(link).adjusted(-0.5, -0.5, 0.5, 0.5), 4, 4);

        // Brand and emblem in the two free corners above the controls.
        const QFont brand = font(kScript, 15, true);
        const QRectF brandBox(137, 1, 45, 16);
        // The width is measured in the font that is drawn, and the start is rounded to a whole
        // pixel: the box's centre is 159.5, so a name 40 pixels wide starts at 139.5, rounded to
        // 140.
        const double w = QFontMetricsF(brand).horizontalAdvance(QStringLiteral("Ondari"));
        drawEngraved(p, QPointF(std::round(brandBox.center().x() - w / 2), 15), QStringLiteral("Ondari"), brand,
                     kDeepShade);
        const QRectF mark(7, 10, 18, 18);
        // The light copy one pixel lower must come first; the dark one then covers all but its
        // lower edge, which looks engraved.
        drawGlyph(p, Glyph::Broadcast, mark.translated(0, 1), kGleam);
        drawGlyph(p, Glyph::Broadcast, mark, kDeepShade);
    }
    const QImage host = face.finished();
    art.put(1, host);

    // Stop and play share one place, so both sets are cut from the same pixels. Three states each
    // fill 2 to 4 and 5 to 7.
    art.putButton(2, host, playStop, ButtonShape::Round, glyphContent(Glyph::Stop, 0.78));
    art.putButton(5, host, playStop, ButtonShape::Round, glyphContent(Glyph::Play, 0.82));
    art.putButton(8, host, close, ButtonShape::Rounded, glyphContent(Glyph::Close));
    art.putButton(11, host, list, ButtonShape::Rounded, glyphContent(Glyph::List));
    art.putButton(14, host, menu, ButtonShape::Rounded, glyphContent(Glyph::Menu));
    // Four states fill 24 to 27, the last being the disabled picture.
    art.putButton(24, host, record, ButtonShape::Round, glyphContent(Glyph::Record, 1.3), 4);
    // The volume buttons reach the window's bottom edge; their panels stop
    // short of it so the outline of the face runs on under them.
    const QRectF volumePanel(0, 1, 15, 14);
    // The pictures are 17 pixels high and the panel covers rows 1 to 14, which leaves one row of
    // the face above it and two below.
    art.putButton(34, host, volumeDown, volumePanel, ButtonShape::Rounded, glyphContent(Glyph::Minus, 1.15));
    art.putButton(37, host, volumeUp, volumePanel, ButtonShape::Rounded, glyphContent(Glyph::Plus, 1.15));
    // Pause and going on, back to the start of the song (greyed without one).
    art.putButton(200, host, pause, ButtonShape::Rounded, glyphContent(Glyph::Pause));
    // Shares its place with the pause pictures 200 to 202 and fills 203 to 205.
    art.putButton(203, host, pause, ButtonShape::Rounded, glyphContent(Glyph::Play, 0.95));
    art.putButton(206, host, titleStart, ButtonShape::Rounded, glyphContent(Glyph::TitleStart), 4);
}

// Each of the three pictures is host to the buttons that lie on it, so the places of those buttons
// count from the corner of their own picture and not from the window's.
void drawListWindow(Artwork& art)
{
    using namespace layout::list;
    // The list window is a plain rectangle: its three pictures draw the
    // frame themselves, open where they meet.
    QImage head(header, QImage::Format_RGB32);
    {
        Pen p(head);
        // The gradient ends at row 22 and holds its last colour below that, so the header meets
        // the background, which is plain kSkin, without a step.
        p.fillRect(head.rect(), vertical(QRectF(0, 0, 1, 22), kHighlight, kSkin));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(kGleam);
        p.drawLine(1, 1, header.width() - 2, 1);
        // The left gleam and the side outlines run to the last row and no bottom line is drawn,
        // because the background picture carries them on.
        p.drawLine(1, 1, 1, header.height() - 1);
        p.setPen(kOutline);
        p.drawLine(0, 0, header.width() - 1, 0);
        p.drawLine(0, 0, 0, header.height() - 1);
        p.drawLine(header.width() - 1, 0, header.width() - 1, header.height() - 1);
        // Frame lines need antialiasing off to stay one pixel wide; text and glyphs need it on
        // again.
        p.setRenderHint(QPainter::Antialiasing, true);
        drawHeading(p, kHeadingAt + QPoint(0, 1), Glyph::List, QStringLiteral("Список станций"));
        // The path label follows the folder glyph.
        drawGlyph(p, Glyph::Folder, QRectF(7, 23, 14, 14), kOutline);
    }
    art.put(54, head);
    art.putButton(55, head, hide, ButtonShape::Rounded, glyphContent(Glyph::Minimize));

    QImage back = plain(background);
    {
        Pen p(back);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(kOutline);
        p.drawLine(0, 0, 0, back.height() - 1);
        p.drawLine(back.width() - 1, 0, back.width() - 1, back.height() - 1);
        p.setPen(kGleam);
        p.drawLine(1, 0, 1, back.height() - 1);
        drawWellFrame(p, table);
    }
    art.put(58, back);

    QImage foot(panel, QImage::Format_RGB32);
    {
        Pen p(foot);
        p.fillRect(foot.rect(), vertical(foot.rect(), kHighlight, kSkin));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(kGleam);
        p.drawLine(1, 1, panel.width() - 2, 1);
        // Stops a row short of the bottom, which belongs to the outline that closes the window.
        p.drawLine(1, 1, 1, panel.height() - 2);
        p.setPen(kOutline);
        p.drawLine(0, 0, panel.width() - 1, 0);
        p.drawLine(0, 0, 0, panel.height() - 1);
        p.drawLine(panel.width() - 1, 0, panel.width() - 1, panel.height() - 1);
        p.drawLine(0, panel.height() - 1, panel.width() - 1, panel.height() - 1);
        p.setRenderHint(QPainter::Antialiasing, true);
        drawEngraved(p, QPointF(12, 27), QStringLiteral("Ondari"), font(kScript, 20, true), kDeepShade);
    }
    art.put(59, foot);
    art.putButton(60, foot, add, ButtonShape::Rounded, glyphContent(Glyph::Plus));
    art.putButton(63, foot, edit, ButtonShape::Rounded, glyphContent(Glyph::Pencil));
    art.putButton(66, foot, remove, ButtonShape::Rounded, glyphContent(Glyph::Bin));
    // Greyed when the build or the environment names no station directory.
    art.putButton(129, foot, search, ButtonShape::Rounded, glyphContent(Glyph::Search), 4);
}

void drawEditor(Artwork& art)
{
    using namespace layout::editor;
    Face face(size, faceSilhouette(size), kWhiteKey, kDialogBand);
    {
        Pen p(face.image());
        drawHeading(p, kHeadingAt, Glyph::Plus, QStringLiteral("Добавить станцию"));
        drawRule(p, {8, 23}, {344, 23});
        drawWatermark(p, QRectF(294, 32, 72, 72), Glyph::Broadcast);
    }
    const QImage host = face.finished();
    // The full face is stored with its title and bottom rows in it, and the strips are copied from
    // the same host, so the seams do not show.
    art.put(42, host);
    // The title and bottom pictures lie over the face at their places.
    const QImage title43 = strip(host, title, kWhiteKey);
    art.put(43, title43);
    art.put(44, strip(host, bottom, kWhiteKey));
    // The button lies on the title strip, so its window position is moved up by the strip's own
    // offset. The x is left as it is, which holds while the strip starts at the window's left
    // edge.
    art.putButton(45, title43, close.translated(0, -title.y()), ButtonShape::Rounded, glyphContent(Glyph::Close));
    art.putButton(48, host, save, ButtonShape::Rounded, captionContent(QStringLiteral("Добавить"), Glyph::Plus));
    // Same place as the add pictures 48 to 50, with another caption, in 51 to 53.
    art.putButton(51, host, save, ButtonShape::Rounded, captionContent(QStringLiteral("Сохранить"), Glyph::Check));
}

void drawRecorder(Artwork& art)
{
    using namespace layout::recorder;
    Face face(size, faceSilhouette(size), kWhiteKey, 22);
    {
        Pen p(face.image());
        drawHeading(p, kHeadingAt + QPoint(0, -1), Glyph::Record, QStringLiteral("Менеджер записи"));
        // Two columns of fields, then the list of finished files.
        drawRule(p, {177, 28}, {177, 116});
        drawRule(p, {25, 121}, {314, 121});
        drawWellFrame(p, files);
    }
    const QImage host = face.finished();
    art.put(76, host);
    // Copied from the finished host, so the heading in the strip lines up with the one in bitmap
    // 76.
    art.put(77, strip(host, title, kWhiteKey));
    art.putButton(78, host, stop, ButtonShape::Rounded, captionContent(QStringLiteral("Стоп"), Glyph::Stop));
    art.putButton(81, host, tray, ButtonShape::Rounded, captionContent(QStringLiteral("В трей"), Glyph::Tray));
}

void drawEqualizer(Artwork& art)
{
    using namespace layout::equalizer;
    Face face(size, faceSilhouette(size), kWhiteKey, 36);
    {
        Pen p(face.image());
        drawHeading(p, kHeadingAt + QPoint(0, 4), Glyph::Equalizer, QStringLiteral("Эквалайзер"));
        // The same plain colour as panelHost further down, from which the preset buttons are cut.
        // If one changes, the other must follow, or the buttons show a patch around their corners.
        p.fillRect(bandPanel, kSkin);
        drawWellFrame(p, bandPanel);
    }
    const QImage host = face.finished();
    art.put(91, host);

    QImage panel = plain(sliders);
    {
        Pen p(panel);
        // The half pixels put the one-pixel pen on whole pixels. At 359 by 125 the plate is 352 by
        // 119, with its edges at 355.5 and 122.5.
        const QRectF plate(3.5, 3.5, sliders.width() - 7, sliders.height() - 6);
        QLinearGradient fill = vertical(plate, QColor(255, 226, 140), kSkin);
        // Shortens the gradient to the top 30 pixels of the plate; below that it stays kSkin.
        fill.setFinalStop(plate.left(), plate.top() + 30);
        p.setPen(QPen(kShade, 1));
        p.setBrush(fill);
        p.drawRoundedRect(plate, 5, 5);

        const char* bands[] = {"125", "1к", "3к", "5к", "7к", "9к", "11к", "13к", "15к"};
        const QFont label = font(kTahoma, 10, true);
        const QFontMetricsF fm(label);
        // One turn for each caption, so sliderLeft needs nine entries in the same order as
        // `bands`.
        for (int i = 0; i < 9; ++i) {
            const QRect slot(sliderLeft[i], sliderTop, slider.width(), slider.height());
            const QString text = QString::fromUtf8(bands[i]);
            // QRect::center() names a pixel, and 0.5 more is the middle of that pixel: a slot at
            // 10 that is 9 wide has centre pixel 14 and true centre 14.5.
            const double x = std::round(slot.center().x() + 0.5 - fm.horizontalAdvance(text) / 2);
            drawEngraved(p, QPointF(x, 26), text, label);
            drawWellFrame(p, slot);
            // Scale marks at +15 dB, 0 dB and -15 dB, level with the LEDs.
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(kDeepShade);
            // Each mark is three pixels wide and ends two clear pixels before the slot.
            for (int y : {sliderTop + 5, sliderTop + 33, sliderTop + 62})
                p.drawLine(slot.left() - 5, y, slot.left() - 3, y);
            p.restore();
        }
    }
    art.put(95, panel);

    // The preset buttons sit on the band panel, below the slider picture.
    QImage panelHost = plain(bandPanel.size());
    // The temporary painter ends with this statement, so panelHost is finished before the buttons
    // are cut from it. Places of the preset buttons count from the band panel's corner, while the
    // close button below uses the window's.
    QPainter(&panelHost).drawImage(0, 0, panel);
    art.putButton(96, panelHost, add, ButtonShape::Rounded, glyphContent(Glyph::Plus));
    art.putButton(99, panelHost, remove, ButtonShape::Rounded, glyphContent(Glyph::Bin));
    art.putButton(92, host, close, ButtonShape::Rounded, glyphContent(Glyph::Close));
}

void drawSettings(Artwork& art)
{
    using namespace layout::settings;
    Face face(size, faceSilhouette(size), kWhiteKey, 22);
    {
        Pen p(face.image());
        drawHeading(p, kHeadingAt + QPoint(0, -1), Glyph::Gear, QStringLiteral("Настройки"));
        p.fillRect(tabs.adjusted(0, 0, 0, 0), kSkin);
        // QRect::bottom() is the last row inside the tabs, so two rows stay clear above the rule.
        drawRule(p, {tabs.left(), tabs.bottom() + 3}, {tabs.right(), tabs.bottom() + 3});
    }
    const QImage host = face.finished();
    art.put(102, host);
    // The corner piece is the face itself around the close button.
    art.put(106, host.copy(corner));
    // Cut from the same host as the corner piece, in window coordinates, so the two pictures match
    // where they overlap.
    art.putButton(107, host, close, ButtonShape::Rounded, glyphContent(Glyph::Close));

    // These buttons lie on a settings page, so their places count from the page's corner. They
    // must stay within this size, because QImage::copy fills what lies outside with zero pixels.
    const QImage page = plain({357, 231});
    art.putButton(110, page, browse, ButtonShape::Rounded,
                  [](QPainter& p, const QRectF& box, const QColor& ink, ButtonState) {
                      // Two glyphs side by side instead of one: the folder takes 5 to 21 from the
                      // left of the box and the dots 23 to 37. Both use the ink handed in.
                      drawGlyph(p, Glyph::Folder, QRectF(box.left() + 5, box.top(), 16, box.height()), ink);
                      drawGlyph(p, Glyph::Dots, QRectF(box.left() + 23, box.top() - 1, 14, box.height()), ink);
                  });
    art.putButton(113, page, lessOpaque, ButtonShape::Rounded, glyphContent(Glyph::Minus, 1.2));
    art.putButton(116, page, moreOpaque, ButtonShape::Rounded, glyphContent(Glyph::Plus, 1.2));
}

void drawUpdate(Artwork& art)
{
    using namespace layout::update;
    Face face(size, faceSilhouette(size), kWhiteKey, kDialogBand);
    {
        Pen p(face.image());
        drawHeading(p, kHeadingAt, Glyph::Download, QStringLiteral("Обновление"));
        drawRule(p, {8, 25}, {344, 25});
        drawWellFrame(p, notes);
    }
    const QImage host = face.finished();
    art.put(119, host);
    // The captioned button and the corner cross further down are separate sets, 120 to 122 and 126
    // to 128, at places of their own.
    art.putButton(120, host, close, ButtonShape::Rounded, captionContent(QStringLiteral("Закрыть"), Glyph::Close));
    art.putButton(123, host, download, ButtonShape::Rounded,
                  captionContent(QStringLiteral("Скачать"), Glyph::Download));
    art.putButton(126, host, corner, ButtonShape::Rounded, glyphContent(Glyph::Close));
}

void drawAbout(Artwork& art)
{
    using namespace layout::about;
    Face face(size, faceSilhouette(size), kWhiteKey, 20);
    {
        Pen p(face.image());
        drawHeading(p, kHeadingAt + QPoint(0, -1), Glyph::Info, QStringLiteral("О программе"));
        drawWellFrame(p, text);
        drawRule(p, {272, 50}, {272, 158});
        drawWellFrame(p, counter);
    }
    const QImage host = face.finished();
    art.put(87, host);
    // The host is complete with wells and rule by now; the button's picture carries whatever of
    // them lies under its place.
    art.putButton(88, host, close, ButtonShape::Rounded, glyphContent(Glyph::Close));
}

void drawSearch(Artwork& art)
{
    using namespace layout::search;
    Face face(size, faceSilhouette(size), kWhiteKey, kDialogBand);
    {
        Pen p(face.image());
        drawHeading(p, kHeadingAt, Glyph::Search, QStringLiteral("Поиск станций"));
        drawRule(p, {8, 23}, {344, 23});
        drawWellFrame(p, table);
        // Runs from x 14 to the table's last column and leaves two clear rows under the status
        // line.
        drawRule(p, {14, status.bottom() + 3}, {table.right(), status.bottom() + 3});
    }
    const QImage host = face.finished();
    art.put(133, host);
    art.putButton(134, host, close, ButtonShape::Rounded, glyphContent(Glyph::Close));
    // Greyed when the last page was the last one.
    art.putButton(137, host, more, ButtonShape::Rounded, captionContent(QStringLiteral("Ещё"), Glyph::Download), 4);
    art.putButton(141, host, add, ButtonShape::Rounded,
                  captionContent(QStringLiteral("Добавить в список"), Glyph::Plus));
}

void drawLogo(Artwork& art)
{
    using namespace layout::logo;
    Face face(size, faceSilhouette(size, 10), kWhiteKey, 110);
    {
        Pen p(face.image());
        drawEmblem(p, QPointF(52, 62), 38);

        // The name, in the hand-written face the about window uses too.
        const QFont name = font(kScript, 46, true);
        drawEngraved(p, QPointF(102, 56), QStringLiteral("Ondari"), name, kOutline);
        // Measured so that the digit follows the name whatever font is found: the name starts at
        // 102 and the digit at 110 plus its width, so a width of 120 puts it at 230.
        const double nameWidth = QFontMetricsF(name).horizontalAdvance(QStringLiteral("Ondari"));
        drawEngraved(p, QPointF(std::round(104 + nameWidth + 6), 56), QStringLiteral("3"), font(kScript, 46, true),
                     kRecord.darker(115));

        const QFont sub = font(kTahoma, 11, true);
        QFont spaced = sub;
        // Must be set before the tagline is measured: 14 characters at 1.2 pixels add 16.8 to the
        // width, and without them the text would run past its right edge.
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        const QString tagline = QStringLiteral("интернет радио");
        const double tagWidth = QFontMetricsF(spaced).horizontalAdvance(tagline);
        // QRect::right() is the last column inside, so one more gives the edge to which the
        // tagline is aligned.
        drawEngraved(p, QPointF(std::round(progress.right() + 1 - tagWidth), 72), tagline, spaced, kDeepShade);

        // The program fills these two with the window colour; give them
        // their own calm seats.
        drawWellFrame(p, progress);
        // The fill follows the frame, so the inside is exactly kSkin whatever the frame left
        // there.
        p.fillRect(progress, kSkin);
        // The outline falls on whole pixels and leaves two clear columns and one clear row around
        // the version text's area.
        const QRectF plate = QRectF(version).adjusted(-2.5, -1.5, 2.5, 1.5);
        p.setPen(QPen(kShade, 1));
        p.setBrush(kSkin);
        p.drawRoundedRect(plate, 3, 3);
    }
    // Stored by path, because put() makes only numbered bitmap names.
    art.images[QStringLiteral("skin/LOGO.png")] = face.finished();
}

}  // namespace skin
