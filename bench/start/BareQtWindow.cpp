// The peers of the program's start: a bare Qt 6 Widgets window and nothing else, titled as the
// benchmark asks; with "form" after the title, the same window holding what a login form holds of
// plain Qt (Chinese labels, two line edits, a button), so that the cost of text alone shows.

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("bare"));
    if (argc > 2 && std::strcmp(argv[2], "form") == 0) {
        auto* form = new QFormLayout(&window);
        form->addRow(QStringLiteral("账号"), new QLineEdit(&window));
        auto* password = new QLineEdit(&window);
        password->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("密码"), password);
        form->addRow(new QPushButton(QStringLiteral("登录"), &window));
    }
    window.resize(380, 290);
    window.show();
    return application.exec();
}
