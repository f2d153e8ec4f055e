#include "Uabout/Tfrmabout.h"

#include "skin/Pictures.h"
#include "skin/SkinButton.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace lexora {
namespace {

const char *const kVersion = "正式版 V2.02";
const char *const kMaker = "Lexora 开发组";
const char *const kWeb = "https://lexora.invalid";
const char *const kMail = "lexora@lexora.invalid";
// A line edit's own margins around its text (frameless), with room for the cursor.
constexpr int kLineTextMargins = 8;

QFont PixelFont(const QStringList &families, int pixelSize, bool bold = false) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// A one-line field that reads as text on the picture: no frame, no fill; its text can be selected and
// copied, not changed.
QLineEdit *MakeTextLine(const QString &name, const QString &text, const QRect &place, const QFont &font,
                        const QColor &colour, QWidget *parent) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFont(font);
    edit->setContextMenuPolicy(Qt::DefaultContextMenu);
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; color: %1; }")
            .arg(colour.name()));
    edit->setCursorPosition(0);
    // The maker's name in its large bold face is wider than its design place: widen the line to its
    // text rather than cut the text (the lower field of the picture is free to the right).
    const int needed = QFontMetrics(font).horizontalAdvance(text) + kLineTextMargins;
    if (needed > place.width())
        edit->resize(needed, place.height());
    return edit;
}

} // namespace

QPointer<Tfrmabout> Tfrmabout::latest_;

Tfrmabout::Tfrmabout(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmabout");
    setWindowTitle("关于Lexora");
    setFont(PixelFont({"MS Sans Serif", "Tahoma", "Sans Serif"}, 11));
    setFixedSize(kWidth, kHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setPixmap(skin::Picture("about", QSize(kWidth, kHeight)));

    Label2 = new QLabel(kVersion, this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(263, 91, 102, 15);
    Label2->setFont(PixelFont({"宋体", "SimSun", "WenQuanYi Micro Hei"}, 15, true));
    Label2->setAttribute(Qt::WA_TranslucentBackground);
    Label2->setStyleSheet("QLabel { background: transparent; color: black; }");

    Edit1 =
        MakeTextLine("Edit1", kMaker, QRect(54, 174, 99, 26),
                     PixelFont({"楷体_GB2312", "KaiTi", "AR PL UKai CN", "WenQuanYi Micro Hei"}, 20, true),
                     QColor(0, 128, 0), this);
    Edit3 = MakeTextLine("Edit3", kWeb, QRect(54, 196, 211, 22), PixelFont({"Tahoma", "DejaVu Sans"}, 14),
                         QColor(0, 0, 128), this);
    Edit2 = MakeTextLine("Edit2", kMail, QRect(54, 217, 217, 24), PixelFont({"Tahoma", "DejaVu Sans"}, 14),
                         QColor(0, 0, 128), this);

    suiButton1 = new skin::SkinButton(" 关闭", this);
    suiButton1->setObjectName("suiButton1");
    suiButton1->setGeometry(298, 211, 70, 26);
    QIcon glyph;
    glyph.addPixmap(skin::Picture("glyph-close", QSize(16, 16)), QIcon::Normal);
    glyph.addPixmap(skin::Picture("glyph-close-disabled", QSize(16, 16)), QIcon::Disabled);
    suiButton1->setIcon(glyph);
    suiButton1->setIconSize(QSize(16, 16));
    connect(suiButton1, &QPushButton::clicked, this, [this] { suiButton1Click(suiButton1); });

    PlaceAtDesktopCentre();
}

Tfrmabout *Tfrmabout::ShowNew(QWidget *owner) {
    auto *box = new Tfrmabout(owner);
    latest_ = box;
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

Tfrmabout *Tfrmabout::Latest() {
    return latest_.data();
}

void Tfrmabout::suiButton1Click(QObject *) {
    close();
}

void Tfrmabout::closeEvent(QCloseEvent *event) {
    FormClose();
    event->accept();
}

// A closed box is freed: nothing of it is kept for a later request.
void Tfrmabout::FormClose() {
    setAttribute(Qt::WA_DeleteOnClose);
}

void Tfrmabout::PlaceAtDesktopCentre() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->geometry();
    move(desktop.left() + (desktop.width() - kWidth) / 2, desktop.top() + (desktop.height() - kHeight) / 2);
}

} // namespace lexora
