#include "HelpViewer/ChmArchive.h"

#include "text/GbkText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <chm_lib.h>

#include <cstring>

namespace lexora::help {
namespace {

// Objects larger than this are not read: a help page or picture is far smaller, and a damaged
// directory entry must not make us allocate what it claims.
constexpr qint64 kLargestObject = 64 * 1024 * 1024;

QString FromGbk(const QByteArray &bytes) {
    return QString::fromStdString(text::Utf8FromGbk(std::string_view(bytes.constData(), bytes.size())));
}

// The charset named in the head of an HTML text ("...; charset=gb2312"), lower case; empty if none.
QByteArray DeclaredCharset(const QByteArray &bytes) {
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(bytes.left(2048)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

QString WithoutEntities(QString s) {
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

} // namespace

QString ObjectPath(const QString &urlPath) {
    QString p = urlPath;
    const qsizetype cut = p.indexOf(QRegularExpression(QStringLiteral("[#?]")));
    if (cut >= 0)
        p.truncate(cut);
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    p = QDir::cleanPath(p);
    // Nothing lies above the top of the file.
    while (p.startsWith(QLatin1String("/../")))
        p.remove(0, 3);
    if (p == QLatin1String("/.."))
        p = QStringLiteral("/");
    return p;
}

ChmArchive::ChmArchive(const QString &path) : path_(path) {
    file_ = chm_open(QFile::encodeName(path).constData());
    if (!file_)
        return;
    readSystem();
    readContents();
    const QStringList firstPages = {defaultTopic_,
                                    contents_.isEmpty() ? QString() : contents_.front().local,
                                    QStringLiteral("/index.html"),
                                    QStringLiteral("/index.htm"),
                                    QStringLiteral("/default.html"),
                                    QStringLiteral("/default.htm")};
    defaultTopic_.clear();
    for (const QString &page : firstPages) {
        if (!page.isEmpty() && read(ObjectPath(page))) {
            defaultTopic_ = ObjectPath(page);
            break;
        }
    }
}

ChmArchive::~ChmArchive() {
    if (file_)
        chm_close(file_);
}

std::optional<QByteArray> ChmArchive::read(const QString &objectPath) const {
    if (!file_)
        return std::nullopt;
    // Names as the file's directory has them: from its top, with special ones such as "/#SYSTEM".
    const QByteArray name =
        (objectPath.startsWith(QLatin1Char('/')) ? objectPath : QLatin1Char('/') + objectPath).toUtf8();
    chmUnitInfo info{};
    if (chm_resolve_object(file_, name.constData(), &info) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    if (info.length > static_cast<LONGUINT64>(kLargestObject))
        return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(info.length), Qt::Uninitialized);
    if (info.length == 0)
        return bytes;
    const LONGINT64 got = chm_retrieve_object(file_, &info, reinterpret_cast<unsigned char *>(bytes.data()),
                                              0, static_cast<LONGINT64>(info.length));
    if (got != static_cast<LONGINT64>(info.length))
        return std::nullopt;
    return bytes;
}

QString ChmArchive::decodeText(const QByteArray &bytes) const {
    const QByteArray charset = DeclaredCharset(bytes);
    if (charset.isEmpty() || charset == "gb2312" || charset == "gbk" || charset == "cp936" ||
        charset == "x-gbk")
        return FromGbk(bytes); // the help file's own code page (Simplified Chinese)
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid())
        return decoder.decode(bytes);
    return FromGbk(bytes);
}

// The #SYSTEM object: a version, then records of a 16-bit code, a 16-bit length and that many bytes.
// Code 0 names the contents file, 2 the default topic, 3 the title (texts end with a NUL).
void ChmArchive::readSystem() {
    const std::optional<QByteArray> system = read(QStringLiteral("/#SYSTEM"));
    if (!system || system->size() < 4)
        return;
    const auto *d = reinterpret_cast<const unsigned char *>(system->constData());
    qsizetype pos = 4;
    while (pos + 4 <= system->size()) {
        const int code = d[pos] | d[pos + 1] << 8;
        const int length = d[pos + 2] | d[pos + 3] << 8;
        pos += 4;
        if (pos + length > system->size())
            break;
        QByteArray value(system->constData() + pos, length);
        const qsizetype nul = value.indexOf('\0');
        if (nul >= 0)
            value.truncate(nul);
        if (code == 0)
            contentsFile_ = FromGbk(value);
        else if (code == 2)
            defaultTopic_ = FromGbk(value);
        else if (code == 3)
            title_ = FromGbk(value);
        pos += length;
    }
}

// The site map: each <object type="text/sitemap"> with its Name and Local parameters is a topic, as
// deep as the <ul> lists around it.
void ChmArchive::readContents() {
    std::optional<QByteArray> hhc;
    if (!contentsFile_.isEmpty())
        hhc = read(ObjectPath(contentsFile_));
    if (!hhc) {
        // No name in #SYSTEM: the first .hhc at the top of the file.
        struct Found {
            QString path;
        } found;
        chm_enumerate_dir(
            file_, "/", CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
            [](chmFile *, chmUnitInfo *ui, void *context) -> int {
                const QString name = QString::fromUtf8(ui->path);
                if (!name.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive))
                    return CHM_ENUMERATOR_CONTINUE;
                static_cast<Found *>(context)->path = name;
                return CHM_ENUMERATOR_SUCCESS;
            },
            &found);
        if (!found.path.isEmpty())
            hhc = read(found.path);
    }
    if (!hhc)
        return;
    const QString text = decodeText(*hhc);
    static const QRegularExpression token(
        QStringLiteral("<(/?)ul\\b[^>]*>|<object\\b[^>]*text/sitemap[^>]*>(.*?)</object>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression param(
        QStringLiteral("<param\\s+name\\s*=\\s*\"([^\"]*)\"\\s+value\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    int depth = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString whole = m.captured(0);
        if (whole.startsWith(QLatin1String("<ul"), Qt::CaseInsensitive)) {
            ++depth;
            continue;
        }
        if (whole.startsWith(QLatin1String("</ul"), Qt::CaseInsensitive)) {
            depth = qMax(0, depth - 1);
            continue;
        }
        ContentsTopic topic;
        topic.depth = qMax(0, depth - 1);
        for (auto p = param.globalMatch(m.captured(2)); p.hasNext();) {
            const QRegularExpressionMatch pm = p.next();
            const QString key = pm.captured(1).toLower();
            if (key == QLatin1String("name") && topic.name.isEmpty())
                topic.name = WithoutEntities(pm.captured(2));
            else if (key == QLatin1String("local"))
                topic.local = pm.captured(2);
        }
        if (!topic.name.isEmpty())
            contents_.append(topic);
    }
}

} // namespace lexora::help
