// Lexora's entry: one instance per user and desktop, then the main window and the message loop.

#include "FlyingForm/TFForm.h"
#include "MainUnit/ApplicationTitle.h"
#include "messages/Messages.h"
#include "MainUnit/TMainForm.h"
#include "app/SingleInstance.h"
#include "app/SignalBridge.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <memory>

int main(int argc, char *argv[]) {
    // Our own windows expose their text on the accessibility bus, so screen-word capture can read them.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    lexora::SingleInstance instance;
    if (!instance.TryLock()) {
        // A second start: wake the running instance and end, showing nothing else.
        auto core = std::make_unique<QCoreApplication>(argc, argv);
        auto result = instance.SendToRunningInstance(lexora::WM_CALLINSTANCE);
        core.reset();
        if (result == lexora::SingleInstance::HandOff::Failed) {
            QApplication app(argc, argv);
            QMessageBox::information(nullptr, "提示", "Lexora程序正在运行中！", QMessageBox::Ok);
        }
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("lexora");
    QApplication::setQuitOnLastWindowClosed(false);
    lexora::SignalBridge::QuitOnTermination();

    std::unique_ptr<lexora::TMainForm> mainForm;
    try {
        mainForm = std::make_unique<lexora::TMainForm>();
    } catch (const std::exception &e) {
        QMessageBox box(QMessageBox::Critical, lexora::kApplicationTitle,
                        QString::fromUtf8(e.what()) + "\n\n未能打开词典文件 slc.qrf。Lexora 在当前工作目录中查找它：\n" +
                            QDir::currentPath());
        box.exec();
        return 1;
    }
    mainForm->FormCreate();
    // The floating window comes second; its creation installs the mouse hook.
    auto floating = std::make_unique<lexora::TFForm>();
    floating->FormCreate();
    mainForm->setFloatingForm(floating.get());
    instance.Listen([&mainForm](int message) {
        if (message == lexora::WM_CALLINSTANCE)
            mainForm->CallInstance();
    });
    mainForm->show();
    // A termination signal that came while a start-up message box was open ends the program here.
    int status = lexora::SignalBridge::TerminationRequested() ? 0 : app.exec();
    mainForm->setFloatingForm(nullptr);
    floating.reset();
    mainForm.reset();
    return status;
}
