// The yardstick of glyphmesh-bench-window_start: a main window with nothing
// in it but a label, built from Qt Widgets alone, as any Qt program's
// shortest start.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("A trivial main window"));
    window.setCentralWidget(new QLabel(QStringLiteral("Nothing here"), &window));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
