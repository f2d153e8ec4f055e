#pragma once
// The flat hint's settings: colours, width and font of every hint the program shows. Placed on a form
// (the main window carries FlatHint1); creating one makes the flat hint window the application's hint.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace lexora {

// What the application knows about a hint that is about to show; a show-hint handler may change it.
struct HintInfo {
    QWidget *HintControl = nullptr; // the control whose hint it is
    QPoint CursorPos;               // the pointer, in screen coordinates
    QRect CursorRect;               // the control's rectangle on the screen
    int HideTimeout = 5000;         // ms until the hint hides by itself
};

class TFlatHint final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor ColorBackground READ ColorBackground WRITE SetColorBackground)
    Q_PROPERTY(QColor ColorBorder READ ColorBorder WRITE SetColorBorder)
    Q_PROPERTY(QColor ColorArrowBackground READ ColorArrowBackground WRITE SetColorArrowBackground)
    Q_PROPERTY(QColor ColorArrow READ ColorArrow WRITE SetColorArrow)
    Q_PROPERTY(int MaxHintWidth READ MaxHintWidth WRITE SetMaxHintWidth)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE SetFontColor)
  public:
    enum ColorIndex { kBackground = 0, kBorder = 1, kArrowBackground = 2, kArrow = 3 };

    // The handler sees the hint text, whether it may show and the hint's information, and may change each.
    using ShowHintEvent = std::function<void(QString &hintStr, bool &canShow, HintInfo &hintInfo)>;

    static const QColor kDefaultBackground;      // white
    static const QColor kDefaultBorder;          // black
    static const QColor kDefaultArrowBackground; // RGB(255,210,83)
    static const QColor kDefaultArrow;           // black
    static constexpr int kDefaultMaxHintWidth = 200;

    explicit TFlatHint(QObject *owner);
    ~TFlatHint() override;
    TFlatHint(const TFlatHint &) = delete;
    TFlatHint &operator=(const TFlatHint &) = delete;

    QColor ColorBackground() const { return colors_[kBackground]; }
    QColor ColorBorder() const { return colors_[kBorder]; }
    QColor ColorArrowBackground() const { return colors_[kArrowBackground]; }
    QColor ColorArrow() const { return colors_[kArrow]; }
    // One setter for the four colours, by index; it stores the colour and repaints nothing.
    void SetColor(int index, const QColor &value);
    QColor Color(int index) const;
    void SetColorBackground(const QColor &c) { SetColor(kBackground, c); }
    void SetColorBorder(const QColor &c) { SetColor(kBorder, c); }
    void SetColorArrowBackground(const QColor &c) { SetColor(kArrowBackground, c); }
    void SetColorArrow(const QColor &c) { SetColor(kArrow, c); }

    int MaxHintWidth() const { return maxHintWidth_; }
    void SetMaxHintWidth(int width) { maxHintWidth_ = width; } // stored as given

    const QFont &Font() const { return font_; }
    void SetFont(const QFont &font); // copies the font's attributes
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor &c) { fontColor_ = c; }

    ShowHintEvent OnShowHint;

    // The settings the hint window uses: those handed to the hint handling (the main form hands over
    // FlatHint1), or none, when the window draws with the defaults.
    static TFlatHint *ForMainForm();

    // The application's show-hint event is forwarded here: to OnShowHint when it is set.
    void DoShowHint(QString &hintStr, bool &canShow, HintInfo &hintInfo);

  private:
    QColor colors_[4];
    int maxHintWidth_ = kDefaultMaxHintWidth;
    QFont font_;
    QColor fontColor_ = Qt::black;
};

// The main window's hint settings FlatHint1: cream background, Tahoma 12 pixels black, else the defaults.
// They become the settings every hint window draws with.
TFlatHint *CreateMainFlatHint(QWidget *mainForm);

} // namespace lexora
