// The reference for the start-up benchmark: the least a Qt Widgets program does to show a strip like
// ours (same size and window flags, nothing in it).

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget strip(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    strip.resize(523, 28);
    strip.show();
    return app.exec();
}
