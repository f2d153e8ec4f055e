#pragma once
// The about box: a borderless picture window with the version and the maker's lines, always on top.
// Each request makes a new, modeless box that frees itself when closed.

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lexora {

class Tfrmabout final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 425;
    static constexpr int kHeight = 260;

    // The owner keeps the box alive while the program runs (it is freed with the owner at the end).
    explicit Tfrmabout(QWidget *owner = nullptr);
    Tfrmabout(const Tfrmabout &) = delete;
    Tfrmabout &operator=(const Tfrmabout &) = delete;

    // Makes a new box, shows it without waiting and returns it. The main window's about item calls this.
    static Tfrmabout *ShowNew(QWidget *owner);
    // The box made last, while it is open.
    static Tfrmabout *Latest();

    QLabel *Image1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr; // the maker
    QLineEdit *Edit3 = nullptr; // web line
    QLineEdit *Edit2 = nullptr; // e-mail line
    QPushButton *suiButton1 = nullptr;

    void suiButton1Click(QObject *Sender);

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void FormClose();
    void PlaceAtDesktopCentre();

    static QPointer<Tfrmabout> latest_;
};

} // namespace lexora
