#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DesktopNotifier;
class QSystemTrayIcon;
class QIcon;

// Whether the desktop has a notification area to hold icons. Stock GNOME and many
// Wayland desktops have none, and a panel can come and go while the program
// runs, so the answer is asked for again every few seconds. UI thread only.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    static constexpr int k_recheck_ms = 2000;

    // The one watcher of the program (made on first use, owned by the application).
    static TrayPresence& instance();

    bool available() const { return available_; }
    // Stands in for the desktop's answer (tests, the window gallery); an empty
    // probe gives the desktop's own answer back. Takes effect at once.
    void set_probe(std::function<bool()> probe);
    // Asks again now instead of at the next tick.
    void recheck();

signals:
    void changed(bool available);

private:
    explicit TrayPresence(QObject* parent);
    bool ask() const;

    std::function<bool()> probe_;
    bool available_ = false;
    QTimer timer_;
};

// The program's icon in the notification area. Without a notification area the
// program runs on without it: the icon waits for one to appear, and its balloons
// go to the desktop's notifications instead.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int k_max_tip_length = 63; // what the notification area holds
    // The heading of a balloon that has none, where it becomes a desktop message.
    static constexpr const char* k_message_title = "Ondari 3";

    explicit TrayIcon(const QIcon& icon, const QString& tip, QObject* parent = nullptr);
    ~TrayIcon() override;

    void add_to_tray();
    void remove_from_tray();
    void show_balloon(const QString& text, const QString& title = {});
    // The icon was added and not removed (it shows whenever there is a tray).
    bool is_in_tray() const { return wanted_; }
    // Whether the desktop has a notification area right now.
    bool tray_available() const;
    QString tip() const;
    DesktopNotifier* notifier() const { return notifier_; }

    static QString cut_tip(const QString& tip);

signals:
    void clicked(int button);        // 0 left, 1 right (on release)
    void double_clicked(int button);
    // The desktop's notification area appeared or went away.
    void tray_availability_changed(bool available);

private:
    void follow_presence(bool available);

    QSystemTrayIcon* icon_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;
    bool wanted_ = false;
};

// The tray menu's volume items: the new level for item `item` from the current level,
// or -1 when the item is not a volume item.
int tray_volume_for_item(int item, int current);
