// A Qt window showing known lines, for the capture tests.
//   qt-capture-target --widget textedit|plaintext|lineedit LINE...
// Accessibility is switched on before the application starts. Once the window is on screen it
// prints, for every character of every line, "char LINE INDEX X Y WIDTH HEIGHT" (screen
// coordinates, from Qt's own layout), then "ready", and stays until it is ended.

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

void Print(int line, int index, QRect box) {
    std::printf("char %d %d %d %d %d %d\n", line, index, box.x(), box.y(), std::max(1, box.width()),
                std::max(1, box.height()));
}

// QTextEdit and QPlainTextEdit: from the caret rectangles the editor draws.
template <typename Editor> void ReportEditor(Editor *edit, const QStringList &lines) {
    QTextDocument *document = edit->document();
    for (int li = 0; li < lines.size(); ++li) {
        QTextBlock block = document->findBlockByNumber(li);
        for (int ci = 0; ci < lines[li].size(); ++ci) {
            QTextCursor cursor(document);
            cursor.setPosition(block.position() + ci);
            QRect left = edit->cursorRect(cursor);
            cursor.setPosition(block.position() + ci + 1);
            QRect right = edit->cursorRect(cursor);
            QPoint topLeft = edit->viewport()->mapToGlobal(left.topLeft());
            int width = right.y() == left.y() ? right.x() - left.x()
                                              : edit->fontMetrics().horizontalAdvance(lines[li][ci]);
            Print(li, ci, QRect(topLeft, QSize(width, left.height())));
        }
    }
}

// A line edit's caret rectangle is padded by an amount private to Qt, so this one takes the
// character boxes that Qt's accessibility interface reports (about 4 px left of the drawn glyphs
// in Qt 6.4: they leave out the frame and margin).
void ReportLineEdit(QLineEdit *edit, const QString &line) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(edit);
    for (int ci = 0; ci < line.size(); ++ci)
        Print(0, ci, accessible->textInterface()->characterRect(ci));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString widgetKind = "plaintext";
    if (args.size() >= 2 && args[0] == "--widget") {
        widgetKind = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty() || !QStringList{"textedit", "plaintext", "lineedit"}.contains(widgetKind)) {
        std::fprintf(stderr, "usage: qt-capture-target --widget textedit|plaintext|lineedit LINE...\n");
        return 2;
    }

    QWidget window;
    window.setWindowTitle("capture target (Qt)");
    auto *layout = new QVBoxLayout(&window);
    QTextEdit *rich = nullptr;
    QPlainTextEdit *plain = nullptr;
    QLineEdit *lineEdit = nullptr;
    if (widgetKind == "textedit") {
        rich = new QTextEdit;
        rich->setReadOnly(true);
        rich->setPlainText(args.join('\n'));
        layout->addWidget(rich);
    } else if (widgetKind == "plaintext") {
        plain = new QPlainTextEdit;
        plain->setReadOnly(true);
        plain->setPlainText(args.join('\n'));
        layout->addWidget(plain);
    } else {
        lineEdit = new QLineEdit(args[0]);
        layout->addWidget(lineEdit);
        layout->addStretch();
    }
    window.resize(900, 300);
    window.move(40, 60);
    window.show();

    auto report = [&] {
        if (rich)
            ReportEditor(rich, args);
        else if (plain)
            ReportEditor(plain, args);
        else
            ReportLineEdit(lineEdit, args[0]);
        std::printf("ready\n");
        std::fflush(stdout);
    };
    // The window manager places the window on map; read positions once that has settled.
    QTimer exposed;
    QObject::connect(&exposed, &QTimer::timeout, [&] {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            exposed.stop();
            QTimer::singleShot(150, report);
        }
    });
    exposed.start(20);
    return app.exec();
}
