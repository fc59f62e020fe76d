#include "shell/update_dialog.h"

#include "core/text_format.h"
#include "shell/service_addresses.h"
#include "shell/version_file.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/skin.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>

namespace {

QLabel* caption(QWidget* parent, const QString& text, int x, int y, int w, int h)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    label->setMinimumSize(w, h);
    return label;
}

// Grows a caption with its text, never below its designed size.
void fit(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

} // namespace

UpdateDialog::UpdateDialog(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - Обновление программы"));
    set_face(skin::bitmap(119), skin::k_white_key);
    centre_on_screen();
    set_opacity(255);
    setFont(skin_font(SkinFont::MsSansSerif, 8));

    open_link = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    version_ = caption(this, QStringLiteral("Версия:"), 10, 30, 44, 17);
    size_ = caption(this, QStringLiteral("Размер:"), 180, 30, 46, 17);
    caption(this, QStringLiteral("Немного о новой версии программы:"), 10, 50, 195, 17);

    text_ = new QTextEdit(this);
    text_->setGeometry(10, 65, 360, 75);
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    text_->setFont(skin_font(SkinFont::SmallFonts, 7));
    text_->setFrameShape(QFrame::NoFrame);
    // The face draws the box's frame; the text sits on a lighter field inside it.
    text_->setStyleSheet(skin::text_box_style("QTextEdit"));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    close_ = new ImageButton(this);
    close_->set_bitmaps(120, 121, 122);
    close_->move(10, 141);
    close_->setToolTip(QStringLiteral("Закрыть окно и вернуться в программу"));
    connect(close_, &QAbstractButton::clicked, this, &QWidget::hide);

    download_ = new ImageButton(this);
    {
        // A link the browser may not be given leaves the button greyed.
        const QPixmap normal = skin::bitmap(123);
        QStyleOption option;
        option.initFrom(download_);
        const QPixmap greyed = QApplication::style()->generatedIconPixmap(QIcon::Disabled, normal, &option);
        download_->set_pictures(normal, skin::bitmap(124), skin::bitmap(125), greyed);
    }
    download_->move(290, 141);
    download_->setToolTip(QStringLiteral("Перейти к скачиванию новой версии"));
    connect(download_, &QAbstractButton::clicked, this, &UpdateDialog::download);

    corner_close_ = new ImageButton(this);
    corner_close_->set_bitmaps(126, 127, 128);
    corner_close_->move(353, 7);
    corner_close_->setToolTip(QStringLiteral("Закрыть"));
    connect(corner_close_, &QAbstractButton::clicked, this, &QWidget::hide);
}

void UpdateDialog::show_update(const VersionFile& file)
{
    fit(version_, fill_pattern(QStringLiteral("Версия: Ondari %1"), {file.version.trimmed()}));
    fit(size_, fill_pattern(QStringLiteral("Размер: %1 Кб"), {file.size.trimmed()}));
    // Remote text is shown as plain text, never as markup.
    QString text = fill_pattern(QStringLiteral("%1\r\nСсылка для скачивания:\"%2\""), {file.notes, file.link});
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(text);
    link_ = web_link(file.link);
    download_->setEnabled(link_.isValid());
    show();
    raise();
}

void UpdateDialog::download()
{
    // Only http and https reach the desktop: a file:, javascript: or custom-scheme
    // link from the server would otherwise run whatever handler it names.
    if (link_.isValid() && open_link)
        open_link(link_);
}
