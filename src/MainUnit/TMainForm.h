#pragma once
// The main window: a borderless, topmost strip that is collapsed to its 48-pixel title bar (input box and
// mode buttons) until an entry is shown. It owns the dictionary connection and the result query, its tray
// icon (TrayIcon) and capture as it runs it (capture::CaptureController), and binds their signals to its
// handlers.

#include "lookup/ReverseLookup.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"

#include <QWidget>

#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QTableView;
class QTreeWidget;

namespace lexora::skin {
class FlatMenu;
class SkinButton;
class SkinImageButton;
class SkinNavigator;
class SkinTitleBar;
} // namespace lexora::skin

namespace lexora {
namespace capture {
class CaptureController;
} // namespace capture
namespace lookup {
struct ExplanationRow;
struct ShownRecord;
} // namespace lookup

class PaneSplitter;
class ResultModel;
class TFForm;
class TFlatHint;
class TrayIcon;

class TMainForm final : public QWidget {
    Q_OBJECT
  public:
    // Builds the window from its layout and opens the dictionary connection; throws store::StoreError
    // when the dictionary cannot be opened. connectionString: the program's own unless a test gives one.
    explicit TMainForm(const std::string &connectionString = std::string(store::kDictionaryConnectionString),
                       QWidget *parent = nullptr);
    ~TMainForm() override;
    // Starts reading the dictionary the window will open, on a thread of its own, before the window is
    // built; the window's constructor takes the result over, and throws the error it met, if any.
    static void LoadDictionaryAhead(
        const std::string &connectionString = std::string(store::kDictionaryConnectionString));

    // Start-up, and the hand-off from a second start.
    void FormCreate();
    void CallInstance();
    // The floating window, created after this one (null: none); its reports steer the capture timer.
    void setFloatingForm(TFForm *floating);

    // The handlers that are called from outside the window as well (the tray callback, the tests); the
    // others are bound inside it.
    void WMNotifyIcon(int lParam);
    void showHideWinMnuClick(QObject *Sender);
    void iconPopupMnuPopup(QObject *Sender);
    void mouseTraMnuClick(QObject *Sender);
    void Font_QueryBtnClick(QObject *Sender);
    void Input_CmBoxKeyDown(QObject *Sender, int Key);
    void IsChkmhBtnClick(QObject *Sender);
    void Explains_ListViewClick(QObject *Sender);
    void N1Click(QObject *Sender);
    void N2Click(QObject *Sender);
    // A capture has ended (WM_GETWORD).
    void GetWordFromBuffer();

    // Runs an event handler as the application does: an error it lets through is reported in the
    // application's error box (caption the application title), and the handler's remaining steps do not run.
    void RunHandler(const std::function<void()> &handler);

    // How the window shows a message box; tests replace it to read the messages.
    enum class MessageKind { Plain, Warning, Error };
    std::function<void(MessageKind kind, const QString &caption, const QString &text)> ShowMessage;

    // The tray picture for the window's visibility and the capture switch (0 to 3).
    int TrayPictureIndex() const;
    // The result query: the current entry is its current row.
    const store::DictQuery &explainsQuery() const { return ADOQuery_Explains; }
    // The dictionary connection (it reads a changed file again in the background).
    store::DictConnection &connection() { return Acon; }

  signals:
    // The tray picture changed (index 0 to 3).
    void trayPictureChanged(int index);

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    // Frame, tray and menus
    void suiFrmTitleBarCustomBtnsClick(QObject *Sender, int ButtonIndex);
    void suiImageButton1Click(QObject *Sender);
    void mainMnuBtnClick(QObject *Sender);
    void Title_MainMnuBtnClick(QObject *Sender);
    void MainSplitterCanResize(QObject *Sender, int &NewSize, bool &Accept);
    void exitMnuClick(QObject *Sender);
    void aboutMnuClick(QObject *Sender);
    void A1Click(QObject *Sender);
    void btnexitClick(QObject *Sender);
    void FormShow();
    void FormHide();
    void FormResize();
    void FormDestroy();
    void UpdateTrayPicture();
    // Sets the window's height; collapsing also hides the bottom strip.
    void SetWindowHeight(int height);
    void Collapse();

    // Search
    void queryBtnClick(QObject *origin);
    void Input_CmBoxChange(QObject *Sender);

    // Entry display
    void Getinfo();
    void MakeListViewColumnsAutoFixItsWidth(QTreeWidget *view, int column);
    // The rows of the explanation list, as GBK texts by position (the floating window's lines come from
    // them).
    std::vector<std::string> ExplanationTexts() const;

    // Result list and copying
    void DBGridMouseUp(QObject *Sender, Qt::MouseButton Button);
    void suiDBNavigator1Click(QObject *Sender, int Button);

    // Capture
    void Delay_TimerTimer();
    void IsMouseTraBtnClick(QObject *Sender);

    // The dictionary's components.
    store::DictConnection Acon;
    store::DictQuery ADOQuery_Explains{Acon};
    // Lookup by meaning, for a search whose text matches no abbreviation; its index is built on first use.
    lookup::ReverseLookup ByMeaning{Acon};
    std::string SearchWord; // GBK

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
    TFlatHint *FlatHint1 = nullptr;
    skin::FlatMenu *PopMenu_list = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    // The tray icon, its pictures and its menu (iconPopupMnu); capture, with Delay_Timer and bMouseTra.
    TrayIcon *tray_ = nullptr;
    capture::CaptureController *capture_ = nullptr;

    void BuildLayout();
    void BuildMenus();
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

    ResultModel *resultModel_ = nullptr;
    bool syncingGrid_ = false;
    bool resultsByMeaning_ = false; // the result query holds records found by meaning
    bool errorBoxOpen_ = false;     // an error box is up: no second one, and captures do not search
    std::string searchedText_;      // GBK: the text of the last search, as it was typed
    bool searchedFuzzy_ = true;     // and its mode
    bool notFoundInView_ = false;   // it found nothing, and the input box has not changed since
    bool destroyed_ = false;
};

} // namespace lexora
