// The floor for any Qt Widgets program's start: an application object and one window with a
// label and a button, shown and painted. The start-up benchmark times it beside tessaro.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("QtFloor"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A plain Qt window")));
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
