// Lexora's entry: one instance per user and desktop, then the main window and the message loop.

#include "FlyingForm/TFForm.h"
#include "MainUnit/ApplicationTitle.h"
#include "MainUnit/TMainForm.h"
#include "app/AccessibilityProbe.h"
#include "app/SignalBridge.h"
#include "app/SingleInstance.h"
#include "app/StartupTrace.h"
#include "messages/Messages.h"
#include "platform/x11/X11Display.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Qt ends the process with an abort when it cannot reach the X server; say it plainly instead.
bool HasDisplay() {
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "lexora: no X display (DISPLAY is not set); Lexora runs on an X11 desktop.\n");
        return false;
    }
    const bool ok = lexora::x11::DisplayOpens();
    if (!ok)
        std::fprintf(stderr, "lexora: cannot open the X display \"%s\".\n", qgetenv("DISPLAY").constData());
    return ok;
}

// Our own windows expose their text on the accessibility bus, so screen-word capture can read them; but
// only a bus that answers may be used, or the start would wait on it for good.
void SetUpAccessibility() {
    lexora::AccessibilityBus bus = lexora::ProbeAccessibilityBus(std::chrono::milliseconds(1500));
    if (bus.answers) {
        // Qt finds the bus itself; given its address in the environment it would connect but never
        // register our windows there.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return;
    }
    std::fprintf(stderr, "lexora: accessibility bus unavailable (%s): no screen-word capture\n",
                 bus.why.c_str());
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    qputenv("AT_SPI_BUS_ADDRESS", lexora::kNoBusAddress);
    if (!bus.sessionAnswers)
        qputenv("DBUS_SESSION_BUS_ADDRESS", lexora::kNoBusAddress);
}

} // namespace

int main(int argc, char *argv[]) {
    lexora::startup::Mark("main");
    if (!HasDisplay())
        return 1;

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

    SetUpAccessibility();
    lexora::startup::Mark("accessibility-probed");
    // The dictionary is read on a thread of its own while the application and its window are made; the
    // window takes the result where it opens its connection, errors and all, so nothing shows earlier.
    lexora::TMainForm::LoadDictionaryAhead();
    QApplication app(argc, argv);
    lexora::startup::Mark("application");
    QApplication::setApplicationName("lexora");
    QApplication::setQuitOnLastWindowClosed(false);
    lexora::SignalBridge::QuitOnTermination();

    std::unique_ptr<lexora::TMainForm> mainForm;
    try {
        mainForm = std::make_unique<lexora::TMainForm>();
    } catch (const std::exception &e) {
        QMessageBox box(QMessageBox::Critical, lexora::kApplicationTitle,
                        QString::fromUtf8(e.what()) +
                            "\n\n未能打开词典文件 slc.qrf。Lexora 在当前工作目录中查找它：\n" +
                            QDir::currentPath());
        box.exec();
        return 1;
    }
    lexora::startup::Mark("main-window-built"); // the dictionary is open
    mainForm->FormCreate();
    lexora::startup::Mark("main-window-created"); // tray, capture binding, theme
    // The floating window comes second; its creation installs the mouse hook.
    auto floating = std::make_unique<lexora::TFForm>();
    floating->FormCreate();
    mainForm->setFloatingForm(floating.get());
    instance.Listen([&mainForm](int message) {
        if (message == lexora::WM_CALLINSTANCE)
            mainForm->CallInstance();
    });
    lexora::startup::Mark("floating-window-created");
    mainForm->show();
    lexora::startup::Mark("shown");
    QTimer::singleShot(0, [] { lexora::startup::Mark("event-loop"); });
    // A termination signal that came while a start-up message box was open ends the program here.
    int status = lexora::SignalBridge::TerminationRequested() ? 0 : app.exec();
    mainForm->setFloatingForm(nullptr);
    floating.reset();
    mainForm.reset();
    return status;
}
