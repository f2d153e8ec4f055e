/*
 * ChmBrowser answers every resource request of its page with bytes read from the ChmArchive it is
 * given, by chm: URL. HelpViewer owns that archive and builds a window of a toolbar over a
 * splitter holding the contents tree and the browser. It routes clicks in the tree and on links to
 * showTopic or to the desktop. It keeps the window title and the tree's current item in step with
 * each page the browser shows. ShowInBuiltInViewer keeps one static pointer to the last viewer it
 * opened, reusing that window for the same file and closing it when another file opens.
 */
#include "HelpViewer/HelpViewer.h"

#include "HelpViewer/ChmArchive.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtDebug>

namespace lexora::help {
namespace {

// ObjectPath normalises the path, so the URL built here compares equal to the browser's source in
// showTopic and to the paths stored in the contents tree by the constructor.
QUrl TopicUrl(const QString &objectPath) {
    QUrl url;
    url.setScheme(QLatin1String(kChmScheme));
    url.setPath(ObjectPath(objectPath));
    return url;
}

} // namespace

ChmBrowser::ChmBrowser(const ChmArchive &archive, QWidget *parent) : QTextBrowser(parent), archive_(archive) {
    setOpenLinks(false); // links are followed by the viewer: inside the file, or on the desktop
}

// Only chm: URLs are answered, and the base class is never asked, so any other scheme and any
// object absent from the file give an empty QVariant: nothing is loaded.
QVariant ChmBrowser::loadResource(int type, const QUrl &name) {
    if (name.scheme() != QLatin1String(kChmScheme))
        return {};
    const std::optional<QByteArray> bytes = archive_.read(ObjectPath(name.path()));
    if (!bytes)
        return {};
    // Pages and style sheets are decoded to text in the file's code page. Pictures become a
    // QImage, and one Qt cannot decode gives nothing. Every other resource type gets the raw
    // bytes.
    switch (type) {
    case QTextDocument::HtmlResource:
    case QTextDocument::StyleSheetResource:
        return archive_.decodeText(*bytes);
    case QTextDocument::ImageResource: {
        QImage image;
        if (image.loadFromData(*bytes))
            return image;
        return {};
    }
    default:
        return *bytes;
    }
}

HelpViewer::HelpViewer(const QString &chmPath, QWidget *parent)
    : QWidget(parent), archive_(std::make_unique<ChmArchive>(chmPath)) {
    setObjectName(QStringLiteral("HelpViewer"));
    resize(820, 560);

    contents_ = new QTreeWidget;
    contents_->setObjectName(QStringLiteral("HelpContents"));
    contents_->setHeaderHidden(true);
    contents_->setRootIsDecorated(false);
    browser_ = new ChmBrowser(*archive_);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));

    auto *toolbar = new QToolBar;
    QAction *back = toolbar->addAction(QStringLiteral("后退"), browser_, &QTextBrowser::backward);
    QAction *forward = toolbar->addAction(QStringLiteral("前进"), browser_, &QTextBrowser::forward);
    QAction *home =
        toolbar->addAction(QStringLiteral("首页"), this, [this] { showTopic(archive_->defaultTopic()); });
    // Back and forward stay off until the browser reports history through the two signals
    // connected below.
    back->setEnabled(false);
    forward->setEnabled(false);
    // Home is enabled only when the archive found some default topic.
    home->setEnabled(!archive_->defaultTopic().isEmpty());
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto *splitter = new QSplitter;
    splitter->addWidget(contents_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 620});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(splitter);

    // The contents, as deep as the site map nests them.
    QList<QTreeWidgetItem *> parents;
    // parents[d] holds the item that topics of depth d+1 hang under. For depths 0,1,1,0 the list
    // goes [A], [A,B], [A,C], [D]. A jump from depth 0 to 2 pads it to [A,X,X], so an item with a
    // skipped level hangs under the last shallower one.
    for (const ContentsTopic &topic : archive_->contents()) {
        while (parents.size() > topic.depth)
            parents.removeLast();
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.last());
        item->setText(0, topic.name);
        // The page is stored normalised so selectTopicOf can compare it with the shown URL. Topics
        // without a page store an empty string and do nothing when clicked.
        item->setData(0, Qt::UserRole, topic.local.isEmpty() ? QString() : ObjectPath(topic.local));
        while (parents.size() < topic.depth)
            parents.append(item);
        parents.append(item);
    }
    contents_->expandAll();
    // Both activation and a plain click open the page; showTopic drops the second request when one
    // click raises both signals.
    connect(contents_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty())
            showTopic(local);
    });
    connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty())
            showTopic(local);
    });

    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // Links with no scheme are links between pages and stay in the browser, as chm: links do.
        if (url.scheme() == QLatin1String(kChmScheme) || url.scheme().isEmpty())
            browser_->setSource(url);
        else
            QDesktopServices::openUrl(url); // a web address or mail link: the desktop's program
    });
    // This signal fires for every page shown, also by back and forward, so the title and the
    // tree's selection follow the history too.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        updateTitle();
        selectTopicOf(url);
    });

    // An unreadable file still leaves a built but empty window; callers must check isOpen().
    if (!archive_->isOpen()) {
        qWarning("help: %s cannot be read as a help file", qUtf8Printable(chmPath));
        return;
    }
    if (!archive_->defaultTopic().isEmpty())
        showTopic(archive_->defaultTopic());
    // This runs even when no topic was shown, so the title falls back to the file's title or file
    // name.
    updateTitle();
}

HelpViewer::~HelpViewer() = default;

bool HelpViewer::isOpen() const {
    return archive_->isOpen();
}

void HelpViewer::showTopic(const QString &objectPath) {
    const QUrl url = TopicUrl(objectPath);
    if (browser_->source() != url) // a click that also activates the item asks twice
        browser_->setSource(url);
}

void HelpViewer::updateTitle() {
    // Example: page title "Lookup" in a file titled "Help" gives "Lookup - Help"; an empty page
    // title, or one equal to the file's, gives just "Help".
    const QString file =
        archive_->title().isEmpty() ? QFileInfo(archive_->path()).fileName() : archive_->title();
    const QString page = browser_->documentTitle();
    setWindowTitle(page.isEmpty() || page == file ? file : page + QStringLiteral(" - ") + file);
}

// The whole tree is walked and the first item with this path becomes current. With no match, the
// current item is left as it was.
void HelpViewer::selectTopicOf(const QUrl &url) {
    const QString path = ObjectPath(url.path());
    for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == path) {
            contents_->setCurrentItem(*it);
            return;
        }
    }
}

bool ShowInBuiltInViewer(const QString &chmPath) {
    // The QPointer becomes null once the viewer is deleted, which WA_DeleteOnClose does when its
    // window is closed.
    static QPointer<HelpViewer> viewer;
    const QString path = QFileInfo(chmPath).absoluteFilePath();
    // Both sides are absolute paths compared through QFileInfo, so different spellings of the same
    // file reuse the open window.
    if (viewer && QFileInfo(viewer->property("lexoraHelpFile").toString()) == QFileInfo(path)) {
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
        return true;
    }
    auto *created = new HelpViewer(path);
    // An unreadable file is dropped before the old viewer is touched, so a window already open
    // stays as it is.
    if (!created->isOpen()) {
        delete created;
        return false;
    }
    // A viewer on another file is closed, and so deleted, before the new one takes its place.
    if (viewer)
        viewer->close();
    created->setAttribute(Qt::WA_DeleteOnClose);
    created->setProperty("lexoraHelpFile", path);
    viewer = created;
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return true;
}

} // namespace lexora::help
