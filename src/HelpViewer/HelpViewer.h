#pragma once
// The built-in help viewer: a window with the contents of a compiled help file (CHM) on the left and
// its pages on the right, for desktops without a viewer of their own for such files. Pages, style
// sheets and pictures are read from the file itself; links between pages are followed inside it, links
// to web addresses go to the desktop's browser.

#include <QTextBrowser>
#include <QWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace lexora::help {

class ChmArchive;

// A text browser whose resources come from a help file: URLs of the form chm:/path/in/file.
class ChmBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    explicit ChmBrowser(const ChmArchive &archive, QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;

  private:
    const ChmArchive &archive_;
};

class HelpViewer : public QWidget {
    Q_OBJECT
  public:
    // Opens the file; isOpen() is false (and the window shows nothing) when chmlib cannot read it.
    explicit HelpViewer(const QString &chmPath, QWidget *parent = nullptr);
    ~HelpViewer() override;

    bool isOpen() const;
    ChmBrowser *browser() const { return browser_; }
    QTreeWidget *contents() const { return contents_; }
    // Shows a page of the file by its path inside it ("/lookup.html").
    void showTopic(const QString &objectPath);

  private:
    void updateTitle();
    void selectTopicOf(const QUrl &url);

    std::unique_ptr<ChmArchive> archive_;
    QTreeWidget *contents_ = nullptr;
    ChmBrowser *browser_ = nullptr;
};

// The scheme of the URLs a ChmBrowser reads from its file.
inline constexpr const char *kChmScheme = "chm";

// Shows the help file in the built-in viewer: one window per program, raised again when it is already
// open on that file. Returns false (and shows nothing) when the file cannot be read as a help file.
bool ShowInBuiltInViewer(const QString &chmPath);

} // namespace lexora::help
