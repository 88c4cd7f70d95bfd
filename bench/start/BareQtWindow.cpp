// The peer of the program's start: a bare Qt 6 Widgets window and nothing else, titled as the
// benchmark asks.

#include <QApplication>
#include <QString>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("bare"));
    window.resize(380, 290);
    window.show();
    return application.exec();
}
