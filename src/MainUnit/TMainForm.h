#pragma once
// The main window: a borderless, topmost strip that is collapsed to its 48-pixel title bar (input box and
// mode buttons) until an entry is shown, with its tray icon and menus. It owns the dictionary connection
// and the result query.

#include "lookup/ReverseLookup.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"

#include <QIcon>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QSystemTrayIcon;
class QTableView;
class QTimer;
class QTreeWidget;

namespace lexora::skin {
class FlatMenu;
class SkinButton;
class SkinImageButton;
class SkinNavigator;
class SkinTitleBar;
} // namespace lexora::skin

namespace lexora {
namespace lookup {
struct ExplanationRow;
struct ShownRecord;
} // namespace lookup

class PaneSplitter;
class ResultModel;
class TFForm;
class TFlatHint;

class TMainForm final : public QWidget {
    Q_OBJECT
  public:
    // Builds the window from its layout and opens the dictionary connection; throws store::StoreError
    // when the dictionary cannot be opened. connectionString: the program's own unless a test gives one.
    explicit TMainForm(const std::string &connectionString = std::string(store::kDictionaryConnectionString),
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    // Start-up
    void FormCreate();
    void CallInstance();

    // Frame, tray and menus
    void showHideWinMnuClick(QObject *Sender);
    void iconPopupMnuPopup(QObject *Sender);
    void suiFrmTitleBarCustomBtnsClick(QObject *Sender, int ButtonIndex);
    void suiImageButton1Click(QObject *Sender);
    void mainMnuBtnClick(QObject *Sender);
    void Title_MainMnuBtnClick(QObject *Sender);
    void MainSplitterCanResize(QObject *Sender, int &NewSize, bool &Accept);
    void exitMnuClick(QObject *Sender);
    void aboutMnuClick(QObject *Sender);
    void A1Click(QObject *Sender);
    void btnexitClick(QObject *Sender);
    void WMNotifyIcon(int lParam);
    void FormShow();
    void FormHide();
    void FormResize();
    void FormDestroy();

    // Search
    void queryBtnClick(QObject *origin);
    void Font_QueryBtnClick(QObject *Sender);
    void Input_CmBoxKeyDown(QObject *Sender, int Key);
    void Input_CmBoxChange(QObject *Sender);
    void IsChkmhBtnClick(QObject *Sender);

    // Entry display
    void Getinfo();
    void MakeListViewColumnsAutoFixItsWidth(QTreeWidget *view, int column);

    // Result list and copying
    void DBGridMouseUp(QObject *Sender, Qt::MouseButton Button);
    void suiDBNavigator1Click(QObject *Sender, int Button);
    void Explains_ListViewClick(QObject *Sender);
    void N1Click(QObject *Sender);
    void N2Click(QObject *Sender);

    // Capture
    void Delay_TimerTimer();
    // The mouse hook says the pointer has come to rest.
    void PointerRested();
    void GetWordFromBuffer();
    void mouseTraMnuClick(QObject *Sender);
    void IsMouseTraBtnClick(QObject *Sender);
    // Sets whether the capture timer runs (an enabled timer is not restarted).
    void SetCaptureTimerEnabled(bool enabled);
    // The floating window, created after this one (null: none); its reports steer the capture timer.
    void setFloatingForm(TFForm *floating);

    // The rows of the explanation list, as GBK texts by position (the floating window reads them).
    std::vector<std::string> ExplanationTexts() const;

    // Runs an event handler as the application does: an error it lets through is reported in the
    // application's error box (caption the application title), and the handler's remaining steps do not run.
    void RunHandler(const std::function<void()> &handler);
    // The abbreviation of the record the window shows (GBK), empty when it shows none.
    std::string ShownAbbreviation() const;

    // How the window shows a message box; tests replace it to read the messages.
    enum class MessageKind { Plain, Warning, Error };
    std::function<void(MessageKind kind, const QString &caption, const QString &text)> ShowMessage;

    // The tray picture for the window's visibility and the capture switch, and its index (0 to 3).
    int TrayPictureIndex() const;
    void UpdateTrayPicture();
    // Sets the window's height; collapsing also hides the bottom strip.
    void SetWindowHeight(int height);
    void Collapse();

    // The dictionary's components; the window's controls are private (tests find them by objectName).
    store::DictConnection Acon;
    store::DictQuery ADOQuery_Explains{Acon};
    // Lookup by meaning, for a search whose text matches no abbreviation; its index is built on first use.
    lookup::ReverseLookup ByMeaning{Acon};

    // State
    bool bMouseTra = false;
    std::string SearchWord;      // GBK
    std::string LastGetWord;     // GBK
    std::string LastGetWordForm; // GBK: the form of LastGetWord looked up (CPU for CPUs)

  signals:
    // The tray picture changed (index 0 to 3); for tests and the tray wrapper.
    void trayPictureChanged(int index);

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

  private:
    // Components, named as in the window's layout and found by these names as objectName.
    skin::SkinTitleBar *suiFrmTitleBar = nullptr;
    QComboBox *Input_CmBox = nullptr;
    skin::SkinButton *Font_QueryBtn = nullptr;
    skin::SkinButton *IsChkmhBtn = nullptr;
    skin::SkinButton *IsMouseTraBtn = nullptr;
    skin::SkinButton *Title_MainMnuBtn = nullptr;
    QFrame *Panel1 = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *Refrence_Panel = nullptr;
    QTableView *DBGrid = nullptr;
    skin::SkinNavigator *suiDBNavigator1 = nullptr;
    PaneSplitter *MainSplitter = nullptr;
    QFrame *Client_Panel = nullptr;
    QTreeWidget *Explains_ListView = nullptr;
    QLineEdit *edtcopy = nullptr;
    QFrame *Panel3 = nullptr;
    QFrame *Panel4 = nullptr;
    QCheckBox *chkmh = nullptr;
    skin::SkinImageButton *queryBtn = nullptr;
    skin::SkinImageButton *mainMnuBtn = nullptr;
    skin::SkinImageButton *suiImageButton1 = nullptr;
    skin::SkinImageButton *btnexit = nullptr;
    QTimer *Delay_Timer = nullptr;
    TFlatHint *FlatHint1 = nullptr;

    QSystemTrayIcon *TrayIcon = nullptr;
    std::array<QIcon, 4> ImageList_TrayIcons;
    std::array<QIcon, 7> ImageList_MnuPics;
    skin::FlatMenu *iconPopupMnu = nullptr;
    QAction *showHideWinMnu = nullptr;
    QAction *mouseTraMnu = nullptr;
    QAction *A1 = nullptr;
    QAction *aboutMnu = nullptr;
    QAction *exitMnu = nullptr;
    skin::FlatMenu *PopMenu_list = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;

    void BuildLayout();
    void BuildMenus();
    void BuildTray();
    void PopupTrayMenu(const QPoint &globalPos);
    void ConnectLookup();
    void ConnectCapture();
    void StartCaptureBinding();
    void SyncGridToCursor();
    void TakeCurrentRecord(QObject *Sender);
    // The explanation list while a record is read into it, and the frame around it once read.
    void ClearExplanations();
    void AddExplanationRow(const lookup::ExplanationRow &row);
    void ShowRecordFrame(const lookup::ShownRecord &shown);
    // Runs a search for a typed text (GBK) in a mode; origin null: the same search again, which moves no
    // focus and adds nothing to the history.
    void ShowLookup(const std::string &typed, bool fuzzy, QObject *origin);
    // The dictionary was read again in the background (or could not be): the entry in view follows.
    void DictionaryReread();
    bool eventFilter(QObject *watched, QEvent *event) override;

    TFForm *FForm = nullptr;
    ResultModel *resultModel_ = nullptr;
    bool syncingGrid_ = false;
    bool resultsByMeaning_ = false; // the result query holds records found by meaning
    bool errorBoxOpen_ = false;     // an error box is up: no second one, and captures do not search
    std::string capturedSlc_;       // GBK: the record the last captured word's search showed
    std::string searchedText_;      // GBK: the text of the last search, as it was typed
    bool searchedFuzzy_ = true;     // and its mode
    bool notFoundInView_ = false;   // it found nothing, and the input box has not changed since

    int trayPicture_ = -1;
    bool destroyed_ = false;
};

} // namespace lexora
