#pragma once
// Reading a compiled help file (CHM): its pages, pictures and style sheets by path, its title, default
// topic and contents (the .hhc site map), with the texts in the file's code page turned into Unicode.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct chmFile;

namespace lexora::help {

// One topic of the contents: its name, the page it opens (a path inside the file) and its depth.
struct ContentsTopic {
    QString name;
    QString local;
    int depth = 0;
};

class ChmArchive {
  public:
    // Opens the file; isOpen() tells whether it is a help file chmlib can read.
    explicit ChmArchive(const QString &path);
    ~ChmArchive();
    ChmArchive(const ChmArchive &) = delete;
    ChmArchive &operator=(const ChmArchive &) = delete;

    bool isOpen() const { return file_ != nullptr; }
    QString path() const { return path_; }

    // The bytes of an object ("/index.html", "index.html", "/pics/a.png"), or nothing when absent.
    std::optional<QByteArray> read(const QString &objectPath) const;

    QString title() const { return title_; }
    // The page shown first: the file's default topic, else the first topic of the contents, else
    // "/index.html" or "/default.htm" when there is one; empty when none of them is in the file.
    QString defaultTopic() const { return defaultTopic_; }
    const QList<ContentsTopic> &contents() const { return contents_; }

    // The text of a page or style sheet in the file's code page: the charset its head names (GBK and
    // its forerunner GB2312, UTF-8, or any other Qt knows), else the file's own.
    QString decodeText(const QByteArray &bytes) const;

  private:
    void readSystem();
    void readContents();

    QString path_;
    chmFile *file_ = nullptr;
    QString title_;
    QString defaultTopic_;
    QString contentsFile_;
    QList<ContentsTopic> contents_;
};

// The object path a link inside the file leads to: "/dir/page.html" from the URL of the form
// chm:/dir/page.html (fragment and query dropped), with "." and ".." resolved.
QString ObjectPath(const QString &urlPath);

} // namespace lexora::help
