#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QIcon;

// The program's icon in the notification area. Without a notification area the
// program simply runs on without it.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int k_max_tip_length = 63; // what the notification area holds

    explicit TrayIcon(const QIcon& icon, const QString& tip, QObject* parent = nullptr);
    ~TrayIcon() override;

    void add_to_tray();
    void remove_from_tray();
    void show_balloon(const QString& text, const QString& title = {});
    bool is_in_tray() const;
    QString tip() const;

    static QString cut_tip(const QString& tip);

signals:
    void clicked(int button);        // 0 left, 1 right (on release)
    void double_clicked(int button);

private:
    QSystemTrayIcon* icon_ = nullptr;
};

// The tray menu's volume items: the new level for item `item` from the current level,
// or -1 when the item is not a volume item.
int tray_volume_for_item(int item, int current);
