#pragma once

#include "ui/skinned_window.h"

#include <QUrl>

#include <functional>

class ImageButton;
class QLabel;
class QTextEdit;
struct VersionFile;

// Announces another version with its size, notes and download link.
class UpdateDialog : public SkinnedWindow {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent = nullptr);

    // Fills the dialog from a version file and shows it (showing again refills it).
    void show_update(const VersionFile& file);

    // What the download button does with a link that passed the http/https check;
    // the desktop's browser by default, tests look at it instead.
    std::function<void(const QUrl&)> open_link;

    QLabel* version_caption() const { return version_; }
    QLabel* size_caption() const { return size_; }
    QTextEdit* text_box() const { return text_; }
    ImageButton* close_button() const { return close_; }
    ImageButton* download_button() const { return download_; }
    ImageButton* corner_close_button() const { return corner_close_; }
    // The link the download button opens; invalid when the file's link is not one
    // the browser may be given (then it is only shown as text).
    const QUrl& download_link() const { return link_; }

private:
    void download();

    QLabel* version_ = nullptr;
    QLabel* size_ = nullptr;
    QTextEdit* text_ = nullptr;
    ImageButton* close_ = nullptr;
    ImageButton* download_ = nullptr;
    ImageButton* corner_close_ = nullptr;
    QUrl link_;
};
