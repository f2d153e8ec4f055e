// The main window's construction from its layout, and its creation handler.

#include "MainUnit/TMainForm.h"

#include "MainUnit/ApplicationTitle.h"
#include "MainUnit/PaneSplitter.h"
#include "MainUnit/TrayIcon.h"
#include "TFlatHintUnit/TFlatHint.h"
#include "capture/CaptureController.h"
#include "geometry/WindowGeometry.h"
#include "platform/x11/X11Window.h"
#include "skin/FlatMenu.h"
#include "skin/SkinButton.h"
#include "skin/SkinNavigator.h"
#include "skin/SkinTitleBar.h"
#include "skin/Theme.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lexora {
namespace {

// Sizes are in pixels, so text keeps the same size in pixels whatever the screen's point scaling.
QFont PixelFont(const QString &family, int pixelSize, bool bold = false) {
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The object name is what the selectors of kFormSheet match, so a panel renamed here loses its
// colour.
QFrame *MakePanel(const QString &name, QWidget *parent) {
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

// Colours of the form's own panels and lists; the skinned controls take theirs from the theme.
const char *const kFormSheet = R"(
TMainForm, lexora--TMainForm { background-color: palette(button); }
#Panel1, #Refrence_Panel, #Client_Panel { background-color: rgb(170,227,255); }
#Panel2, #Panel3, #Panel4 { background-color: rgb(170,185,215); }
#MainSplitter { background-color: rgb(248,246,230); }
#DBGrid { background-color: rgb(251,254,255); color: black; border: none; }
#Explains_ListView { background-color: rgb(251,254,255); color: black; border: 2px solid rgb(127,157,185); }
#chkmh { color: white; }
)";

} // namespace

TMainForm::TMainForm(const std::string &connectionString, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint), Acon(connectionString) {
    setObjectName("MainForm");
    setWindowTitle("Lexora");
    setFont(PixelFont("MS Sans Serif", 11));
    setMinimumWidth(geometry::kMainMinWidth);
    resize(geometry::kMainWidth, geometry::kMainDesignHeight);
    setStyleSheet(kFormSheet);
    setAttribute(Qt::WA_StyledBackground);
    // The box is parented to the form only while the form is visible; otherwise it is a window of
    // its own. Error maps to the critical icon, Warning to the warning icon, and any other kind to
    // none.
    ShowMessage = [this](MessageKind kind, const QString &caption, const QString &text) {
        QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                 : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                : QMessageBox::NoIcon;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, isVisible() ? this : nullptr);
        box.exec();
    };
    // The hint settings come first: every hint of the program is a flat hint.
    FlatHint1 = CreateMainFlatHint(this);
    BuildLayout();
    // BuildMenus needs DBGrid and Explains_ListView from BuildLayout for its context menus, so the
    // order of these calls matters.
    BuildMenus();
    ConnectLookup();
    ConnectCapture();
    // The connection is stored as connected: building the window opens it.
    Acon.Open();
    // From here on the file is read again off this thread when it changes; the window hears of it here.
    Acon.ReloadInBackground([this] {
        // The callback may run off the window's thread. A queued call on this object runs
        // DictionaryReread in the window's thread, and Qt drops it if the window is already gone.
        QMetaObject::invokeMethod(
            this, [this] { DictionaryReread(); }, Qt::QueuedConnection);
    });
}

// Static: it only hands the connection string to the store.
void TMainForm::LoadDictionaryAhead(const std::string &connectionString) {
    store::DictConnection::LoadAhead(connectionString);
}

TMainForm::~TMainForm() {
    Acon.StopReloading(); // no word of a re-read reaches the window once it goes
    // FormDestroy runs only after reloading has stopped.
    FormDestroy();
}

void TMainForm::BuildLayout() {
    // The title bar's width is set at the end of BuildLayout, once the form's width is known.
    suiFrmTitleBar = new skin::SkinTitleBar(this);
    suiFrmTitleBar->setObjectName("suiFrmTitleBar");
    suiFrmTitleBar->setFont(PixelFont("Tahoma", 11));
    suiFrmTitleBar->setToolTip(kApplicationTitle);
    connect(suiFrmTitleBar, &skin::SkinTitleBar::customButtonClicked, this,
            [this](int index) { suiFrmTitleBarCustomBtnsClick(suiFrmTitleBar, index); });

    // Typed words are not added to the list by the box itself, and it holds at most 20 entries. It
    // sits inside the title bar at fixed coordinates.
    Input_CmBox = new QComboBox(suiFrmTitleBar);
    Input_CmBox->setObjectName("Input_CmBox");
    Input_CmBox->setEditable(true);
    Input_CmBox->setInsertPolicy(QComboBox::NoInsert);
    Input_CmBox->setMaxCount(20);
    Input_CmBox->setGeometry(7, 12, 147, 22);
    Input_CmBox->setFont(PixelFont("宋体", 14));
    Input_CmBox->setToolTip("输入您要查找的缩略词，在此按下回车以进行查询");

    auto titleButton = [this](const char *name, const QString &caption, QRect place, const QFont &font,
                              const QString &hint) {
        auto *b = new skin::SkinButton(caption, suiFrmTitleBar);
        b->setObjectName(name);
        b->setGeometry(place);
        b->setFont(font);
        b->setToolTip(hint);
        return b;
    };
    Font_QueryBtn = titleButton("Font_QueryBtn", "查找", {160, 14, 38, 19}, PixelFont("Tahoma", 12),
                                "查找相应的缩略词解释");
    IsChkmhBtn = titleButton("IsChkmhBtn", "√ 模糊查找", {208, 14, 68, 19}, PixelFont("MS Sans Serif", 11),
                             "查找模式切换");
    IsMouseTraBtn = titleButton("IsMouseTraBtn", "   鼠标取词", {289, 14, 68, 19}, PixelFont("Tahoma", 12),
                                "取词模式切换");
    Title_MainMnuBtn =
        titleButton("Title_MainMnuBtn", "菜单", {400, 14, 32, 19}, PixelFont("Tahoma", 12), "弹出系统主菜单");
    // The menu button is built and wired but starts hidden.
    Title_MainMnuBtn->hide();
    connect(Title_MainMnuBtn, &QPushButton::clicked, this,
            [this] { Title_MainMnuBtnClick(Title_MainMnuBtn); });

    // Panel1 begins just below the title bar's row and lays out, left to right, a 3-pixel edge,
    // the result pane, the bar, the explanations, which take all the width left over, and a
    // 4-pixel edge. The bar's width changes therefore only move the boundary between the two
    // lists.
    Panel1 = MakePanel("Panel1", this);
    Panel1->setGeometry(0, geometry::kCollapsedHeight, 524, geometry::kResultAreaHeight);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Panel2 = MakePanel("Panel2", Panel1);
    Panel2->setFixedWidth(3);
    Refrence_Panel = MakePanel("Refrence_Panel", Panel1);
    Refrence_Panel->setFixedWidth(155);
    // The bar sets Refrence_Panel's fixed width directly; MainSplitterCanResize may refuse or
    // change each width first.
    MainSplitter = new PaneSplitter(Refrence_Panel, Panel1);
    MainSplitter->setObjectName("MainSplitter");
    MainSplitter->setCanResize(
        [this](int &newSize, bool &accept) { MainSplitterCanResize(MainSplitter, newSize, accept); });
    Client_Panel = MakePanel("Client_Panel", Panel1);
    Panel3 = MakePanel("Panel3", Panel1);
    Panel3->setFixedWidth(4);
    row->addWidget(Panel2);
    row->addWidget(Refrence_Panel);
    row->addWidget(MainSplitter);
    row->addWidget(Client_Panel, 1);
    row->addWidget(Panel3);

    auto *left = new QVBoxLayout(Refrence_Panel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // A read-only list of whole rows with one selection at a time; its context menu is raised by
    // BuildMenus.
    DBGrid = new QTableView(Refrence_Panel);
    DBGrid->setObjectName("DBGrid");
    DBGrid->setFont(PixelFont("宋体", 14));
    DBGrid->setToolTip("查找到的相关缩略词列表");
    DBGrid->horizontalHeader()->hide();
    DBGrid->verticalHeader()->hide();
    DBGrid->setShowGrid(false);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    suiDBNavigator1 = new skin::SkinNavigator(Refrence_Panel);
    suiDBNavigator1->setObjectName("suiDBNavigator1");
    suiDBNavigator1->setFixedHeight(25);
    suiDBNavigator1->setToolTip("浏览查找结果");
    suiDBNavigator1->updateState(false, true, true);
    left->addWidget(DBGrid, 1);
    left->addWidget(suiDBNavigator1);

    auto *right = new QVBoxLayout(Client_Panel);
    right->setContentsMargins(0, 0, 0, 0);
    // The two columns start at 5 and 30 pixels. FormCreate later fits the text column, and the
    // last section does not stretch, so those widths hold. The list starts hidden.
    Explains_ListView = new QTreeWidget(Client_Panel);
    Explains_ListView->setObjectName("Explains_ListView");
    Explains_ListView->setColumnCount(2);
    Explains_ListView->setHeaderHidden(true);
    Explains_ListView->setRootIsDecorated(false);
    Explains_ListView->setIndentation(0);
    Explains_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    Explains_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Explains_ListView->setSortingEnabled(false);
    Explains_ListView->setIconSize(QSize(30, 20));
    Explains_ListView->setColumnWidth(0, 5);
    Explains_ListView->setColumnWidth(1, 30);
    Explains_ListView->header()->setStretchLastSection(false);
    Explains_ListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Explains_ListView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Explains_ListView->setFont(PixelFont("宋体", 14));
    Explains_ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    Explains_ListView->hide();
    right->addWidget(Explains_ListView);
    edtcopy = new QLineEdit(Client_Panel);
    edtcopy->setObjectName("edtcopy");
    edtcopy->hide();

    Panel4 = MakePanel("Panel4", this);
    // Panel4 is placed against the bottom of the expanded height, so it lies inside the window
    // only when the window is that tall. It starts hidden.
    Panel4->setGeometry(0, geometry::kExpandedHeight - geometry::kBottomStripHeight, geometry::kMainWidth,
                        geometry::kBottomStripHeight);
    Panel4->hide();

    // Controls below the greatest height the window takes: never in view.
    chkmh = new QCheckBox("模糊查找", this);
    chkmh->setObjectName("chkmh");
    chkmh->setChecked(true);
    chkmh->move(5, 320);
    // Every picture button is 24 by 24 pixels and sits at a fixed point of the form.
    auto imageButton = [this](const char *name, const char *picture, QPoint place, const QString &hint) {
        auto *b = new skin::SkinImageButton(picture, this);
        b->setObjectName(name);
        b->setGeometry(QRect(place, QSize(24, 24)));
        b->setToolTip(hint);
        return b;
    };
    queryBtn = imageButton("queryBtn", "menu0", {91, 429}, "查找");
    mainMnuBtn = imageButton("mainMnuBtn", "menu2", {141, 428}, "主菜单");
    suiImageButton1 = imageButton("suiImageButton1", "menu1", {178, 428}, "隐藏");
    btnexit = imageButton("btnexit", "menu3", {213, 428}, "退出");
    connect(mainMnuBtn, &QToolButton::clicked, this, [this] { mainMnuBtnClick(mainMnuBtn); });
    connect(suiImageButton1, &QToolButton::clicked, this, [this] { suiImageButton1Click(suiImageButton1); });
    connect(btnexit, &QToolButton::clicked, this, [this] { btnexitClick(btnexit); });

    // The bar's height is the collapsed height at which Panel1 starts. It is raised so it stays
    // above the panels built after it.
    suiFrmTitleBar->setGeometry(0, 0, width(), geometry::kCollapsedHeight);
    suiFrmTitleBar->raise();
}

void TMainForm::BuildMenus() {
    // The tray icon's pictures and menu, whose items and activations come back here as signals.
    tray_ = new TrayIcon(this);
    connect(tray_, &TrayIcon::pictureChanged, this, &TMainForm::trayPictureChanged);
    connect(tray_, &TrayIcon::activated, this, &TMainForm::WMNotifyIcon);
    connect(tray_, &TrayIcon::menuAboutToShow, this, &TMainForm::iconPopupMnuPopup);
    connect(tray_, &TrayIcon::showHideWinMnuChosen, this, &TMainForm::showHideWinMnuClick);
    connect(tray_, &TrayIcon::mouseTraMnuChosen, this, &TMainForm::mouseTraMnuClick);
    connect(tray_, &TrayIcon::A1Chosen, this, &TMainForm::A1Click);
    connect(tray_, &TrayIcon::aboutMnuChosen, this, &TMainForm::aboutMnuClick);
    connect(tray_, &TrayIcon::exitMnuChosen, this, &TMainForm::exitMnuClick);

    // One pop-up serves both lists. Its items take pictures 4 and 5 of the tray's menu pictures,
    // and "copy" starts disabled. Before showing, it goes through the same handler as the tray
    // menu, with itself as the sender.
    PopMenu_list = new skin::FlatMenu(QColor(214, 211, 206), this);
    PopMenu_list->setObjectName("PopMenu_list");
    N1 = PopMenu_list->addAction(tray_->menuPicture(4), "复制");
    N1->setObjectName("N1");
    N1->setEnabled(false);
    N2 = PopMenu_list->addAction(tray_->menuPicture(5), "隐藏");
    N2->setObjectName("N2");
    connect(PopMenu_list, &QMenu::aboutToShow, this, [this] { iconPopupMnuPopup(PopMenu_list); });
    // The requested point is in the view's coordinates and is mapped to the screen before the menu
    // pops up.
    auto popList = [this](QWidget *view) {
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &p) { PopMenu_list->popup(view->mapToGlobal(p)); });
    };
    popList(DBGrid);
    popList(Explains_ListView);
}

// The numbered steps run in this order. After step 2 the window is only as tall as the title bar,
// so Panel1 below it is out of view.
void TMainForm::FormCreate() {
    // 1. Capture starts switched off.
    capture_->setOn(false);
    // 2. The frame: splitter colour (from the form's sheet), collapsed height, text colours, no taskbar
    //    button, topmost (window flags), then the tray icon with picture 1.
    SetWindowHeight(suiFrmTitleBar->height());
    // This keeps the window off the taskbar and the pager on X11 desktops.
    x11::SkipTaskbarAndPager(this);
    // The tray icon appears with picture 1.
    tray_->addToTray(1);
    // 3. No search word and no captured word yet.
    SearchWord.clear();
    // The captured word is forgotten along with the search word.
    capture_->forgetLastWord();
    // 4. The text column of the still empty list.
    MakeListViewColumnsAutoFixItsWidth(Explains_ListView, 1);
    // 5. The input box takes the focus.
    if (Input_CmBox->isVisible())
        Input_CmBox->setFocus();
    else
        setFocusProxy(Input_CmBox);
    // 6. The capture binding, with its failure path.
    StartCaptureBinding();
    // 7. The theme file in the program's folder.
    skin::ApplyThemeFile(QCoreApplication::applicationDirPath() + "/" + "msn.sui");
}

} // namespace lexora
