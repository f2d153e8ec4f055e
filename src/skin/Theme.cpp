#include "skin/Theme.h"

#include "skin/Resources.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexora::skin {

namespace {

// A theme is a few kilobytes; anything far larger is not one, and reading it would only stall start-up.
constexpr qint64 kMaxThemeBytes = 1 << 20;

// Qt reports a sheet it cannot parse only as a warning, and only when it first styles a widget. While a
// sheet is being tried, warnings of that kind are counted here instead of printed; others pass through.
QtMessageHandler g_previousHandler = nullptr;
std::atomic<int> g_parseFailures{0};

void CountParseFailures(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("Could not parse")) &&
        message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive)) {
        ++g_parseFailures;
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Sets the sheet on the application and makes Qt parse it now. True when Qt accepted it.
bool TrySheet(QApplication *app, const QString &sheet) {
    g_parseFailures = 0;
    g_previousHandler = qInstallMessageHandler(CountParseFailures);
    app->setStyleSheet(sheet);
    {
        // The application's sheet is parsed when a widget is first polished after it changed.
        QWidget probe;
        probe.ensurePolished();
    }
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    return g_parseFailures == 0;
}

bool ReadSheet(const QString &path, QString *sheet, QString *reason) {
    if (!QFileInfo::exists(path)) {
        *reason = QStringLiteral("the theme file %1 does not exist").arg(path);
        return false;
    }
    // Opened without waiting: a FIFO or a device in the theme's place is refused, never read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = QStringLiteral("the theme file %1 cannot be read: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *reason = QStringLiteral("the theme file %1 is not a file").arg(path);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = QStringLiteral("the theme file %1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxThemeBytes) {
        *reason = QStringLiteral("the theme file %1 is too large (%2 bytes)").arg(path).arg(file.size());
        return false;
    }
    const QByteArray bytes = file.read(kMaxThemeBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = QStringLiteral("the theme file %1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    if (bytes.contains('\0')) {
        *reason = QStringLiteral("the theme file %1 is not text").arg(path);
        return false;
    }
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(bytes);
    if (decode.hasError()) {
        *reason = QStringLiteral("the theme file %1 is not UTF-8 text").arg(path);
        return false;
    }
    if (text.trimmed().isEmpty()) {
        *reason = QStringLiteral("the theme file %1 is empty").arg(path);
        return false;
    }
    *sheet = std::move(text);
    return true;
}

} // namespace

QString BuiltInTheme() {
    EnsureResources();
    QFile file(QStringLiteral(":/theme/msn.sui"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool ApplyThemeFile(const QString &path, QString *error) {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QString reason;
    if (!app) {
        reason = QStringLiteral("no widget application to apply a theme to");
    } else {
        QString sheet;
        if (ReadSheet(path, &sheet, &reason)) {
            if (TrySheet(app, sheet)) {
                if (error)
                    error->clear();
                return true;
            }
            reason = QStringLiteral("the theme file %1 is not a valid style sheet").arg(path);
        }
        TrySheet(app, BuiltInTheme());
    }
    if (error)
        *error = reason;
    return false;
}

} // namespace lexora::skin
