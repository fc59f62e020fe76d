// The smallest Qt Widgets program that does what the player's start-up ends with:
// two frameless windows on screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget control(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    control.setWindowTitle(QStringLiteral("Ondari 3 - Окно управления"));
    control.setGeometry(0, 105, 212, 70);
    QWidget list(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    list.setGeometry(0, 200, 212, 471);
    list.show();
    control.show();
    return QApplication::exec();
}
