#include "skin/FlatMenu.h"

#include <QAction>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace lexora::skin {

namespace {

constexpr int kTextGap = 8;       // between the picture bar and the text
constexpr int kRightPadding = 22; // after the text: room for a submenu arrow
constexpr int kShortcutGap = 16;  // between the text and a shortcut
constexpr int kIconSize = 16;
constexpr int kCheckCell = 20; // the frame round a checked item's picture

// QMenu lays its items out from the style's metrics; this style gives it ours. The painting is the
// menu's own (FlatMenu::paintEvent), so nothing is drawn here.
class FlatMenuStyle final : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        if (qobject_cast<const FlatMenu *>(widget)) {
            switch (metric) {
            case PM_MenuPanelWidth:
                return FlatMenu::kFrameWidth;
            case PM_MenuHMargin:
            case PM_MenuVMargin:
            case PM_MenuDesktopFrameWidth:
            case PM_MenuTearoffHeight:
                return 0;
            case PM_SmallIconSize:
                return kIconSize;
            default:
                break;
            }
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override {
        if (type == CT_MenuItem && qobject_cast<const FlatMenu *>(widget)) {
            const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
                return {FlatMenu::kPictureBarWidth + kTextGap, FlatMenu::kSeparatorHeight};
            // contents holds the text's width; QMenu adds the shortcut column itself.
            int width = FlatMenu::kPictureBarWidth + kTextGap + contents.width() + kRightPadding;
            if (item && item->reservedShortcutWidth > 0)
                width += kShortcutGap;
            return {width, FlatMenu::kItemHeight};
        }
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (qobject_cast<const FlatMenu *>(widget)) {
            switch (hint) {
            case SH_Menu_AllowActiveAndDisabled:
                return 0; // a disabled item is never highlighted
            case SH_Menu_Scrollable:
                return 1;
            case SH_Menu_FadeOutOnHide:
                return 0;
            default:
                break;
            }
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style for every flat menu, owned by the application so that it outlives them.
QStyle *SharedFlatMenuStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new FlatMenuStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void DrawCheckMark(QPainter &p, const QRect &cell, const QColor &colour) {
    // A tick seven pixels wide, drawn three pixels thick.
    const QPoint c = cell.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(colour);
    for (int dy = 0; dy < 3; ++dy) {
        const int x0 = c.x() - 3;
        const int y0 = c.y() - 1 + dy;
        p.drawLine(x0, y0, x0 + 2, y0 + 2);
        p.drawLine(x0 + 2, y0 + 2, x0 + 6, y0 - 2);
    }
    p.restore();
}

} // namespace

FlatMenu::FlatMenu(const QColor &barColour, QWidget *parent) : QMenu(parent), bar_(barColour) {
    setStyle(SharedFlatMenuStyle());
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // The menu paints every pixel itself; nothing of the window behind should show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlatMenu::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    const QRect all = rect();
    const QRect inner = all.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    const QRect bar(inner.left(), inner.top(), kPictureBarWidth, inner.height());

    p.fillRect(inner, kBackground);
    p.fillRect(bar, bar_);
    const auto items = actions();
    for (QAction *action : items) {
        const QRect item = actionGeometry(action);
        if (!action->isVisible() || item.isEmpty() || !event->rect().intersects(item))
            continue;
        PaintItem(p, action, item, bar);
    }
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(all.adjusted(0, 0, -1, -1));
}

void FlatMenu::PaintItem(QPainter &p, QAction *action, const QRect &item, const QRect &bar) const {
    const int textLeft = bar.right() + 1 + kTextGap;
    if (action->isSeparator()) {
        const int y = item.top() + item.height() / 2;
        p.setPen(kSeparator);
        p.drawLine(textLeft, y, item.right(), y);
        return;
    }

    const bool enabled = action->isEnabled();
    const bool selected = enabled && action == activeAction();
    if (selected) {
        p.fillRect(item, kSelectionFill);
        p.setPen(kSelectionBorder);
        p.setBrush(Qt::NoBrush);
        p.drawRect(item.adjusted(0, 0, -1, -1));
    }

    // The picture, or the check mark of a checkable item, centred in the picture bar's part of the row.
    const QRect cell(bar.left(), item.top(), bar.width(), item.height());
    const QIcon icon = action->icon();
    const bool checked = action->isCheckable() && action->isChecked();
    if (!icon.isNull()) {
        if (checked) {
            QRect frame(0, 0, kCheckCell, kCheckCell);
            frame.moveCenter(cell.center());
            if (!selected)
                p.fillRect(frame, kSelectionFill);
            p.setPen(kSelectionBorder);
            p.drawRect(frame.adjusted(0, 0, -1, -1));
        }
        QRect iconRect(0, 0, kIconSize, kIconSize);
        iconRect.moveCenter(cell.center());
        icon.paint(&p, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled,
                   checked ? QIcon::On : QIcon::Off);
    } else if (checked) {
        DrawCheckMark(p, cell, enabled ? kText : kDisabledText);
    }

    // The text, its accelerator underlined, and a shortcut after a tab or from the action, right-aligned.
    QString text = action->text();
    QString shortcut;
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
        shortcut = text.mid(tab + 1);
        text.truncate(tab);
    } else if (!action->shortcut().isEmpty()) {
        shortcut = action->shortcut().toString(QKeySequence::NativeText);
    }
    QStyleOptionMenuItem option;
    option.initFrom(this);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) ? Qt::TextShowMnemonic
                                                                             : Qt::TextHideMnemonic;
    const QRect textRect(textLeft, item.top(), item.right() - textLeft - kRightPadding + 1, item.height());
    p.setFont(action->font().resolve(font()));
    p.setPen(enabled ? kText : kDisabledText);
    p.drawText(textRect, flags | Qt::AlignLeft, text);
    if (!shortcut.isEmpty())
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shortcut);

    if (action->menu()) {
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = QRect(item.right() - 14, item.top() + (item.height() - 9) / 2, 9, 9);
        arrow.palette.setColor(QPalette::ButtonText, enabled ? kText : kDisabledText);
        arrow.palette.setColor(QPalette::WindowText, enabled ? kText : kDisabledText);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, &p, this);
    }
}

} // namespace lexora::skin
