#pragma once
// The 2-pixel bar between the result list and the explanation list. Dragging it proposes a new width
// for the pane on its left; the owner may refuse it.

#include <QWidget>

#include <functional>

namespace lexora {

class PaneSplitter final : public QWidget {
    Q_OBJECT
  public:
    using CanResize = std::function<void(int &newSize, bool &accept)>;
    PaneSplitter(QWidget *pane, QWidget *parent = nullptr);
    void setCanResize(CanResize canResize) { canResize_ = std::move(canResize); }
    // Proposes a width for the pane: applied unless refused. Returns whether it was applied.
    bool proposeWidth(int newSize);

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    QWidget *pane_;
    CanResize canResize_;
    int pressX_ = 0;
    int pressWidth_ = 0;
    bool dragging_ = false;
};

} // namespace lexora
