// The theme file: a usable sheet is applied as it is; anything else gives the built-in sheet.
#include "skin/Theme.h"
#include "skin/SkinButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

using lexora::skin::ApplyThemeFile;
using lexora::skin::BuiltInTheme;

namespace {

// Returns an empty string when the file cannot be opened, so a missing file never equals the
// non-empty built-in sheet.
QString ReadFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray RandomBytes(int n) {
    // The fixed seed makes the garbage bytes the same on every run.
    std::mt19937 gen(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(static_cast<char>(byte(gen)));
    return b;
}

struct BadTheme {
    std::string name;
    QByteArray content; // written to the file, unless missing
    bool missing = false;
    bool directory = false;
    bool fifo = false; // a FIFO in the file's place: refused at once, never waited on
};

void PrintTo(const BadTheme &c, std::ostream *os) {
    *os << c.name;
}

class ThemeFallback : public testing::TestWithParam<BadTheme> {};

TEST_P(ThemeFallback, GivesTheBuiltInSheetAndSaysWhy) {
    const BadTheme &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("msn.sui");
    // Exactly one of these applies; a missing case leaves nothing at the path.
    if (c.directory) {
        ASSERT_TRUE(QDir(dir.path()).mkdir("msn.sui"));
    } else if (c.fifo) {
        // Opening a FIFO for reading blocks until a writer appears, so this case hangs rather than
        // fails if the loader opens it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (!c.missing) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // f is closed when the block ends, before ApplyThemeFile reads the file.
        f.write(c.content);
    }
    // Start from some other sheet so that the fallback is seen to replace it.
    qApp->setStyleSheet("QLabel { color: red; }");
    QString error;
    EXPECT_FALSE(ApplyThemeFile(path, &error));
    // The error message must name the file.
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(qApp->styleSheet(), BuiltInTheme());
    // The same bad file without an error pointer must still return false and fall back.
    EXPECT_FALSE(ApplyThemeFile(path)); // no error wanted: still falls back
    EXPECT_EQ(qApp->styleSheet(), BuiltInTheme());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeFallback,
    testing::Values(BadTheme{"Missing", {}, true}, BadTheme{"Directory", {}, false, true},
                    BadTheme{"Fifo", {}, false, false, true}, BadTheme{"Empty", ""},
                    BadTheme{"OnlyBlanks", " \n\t\n"}, BadTheme{"BinaryGarbage", RandomBytes(4096)},
                    BadTheme{"NulInText", QByteArray("QLabel { color: red; }\0\0\0", 25)},
                    BadTheme{"NotUtf8", "QLabel { color: red; } /* \xff\xfe */"},
                    BadTheme{"UnclosedRule", "QPushButton { color: red;"},
                    BadTheme{"NotASheet", "This is not a style sheet at all."},
                    BadTheme{"StrayBraces", "}} QLabel {{ color: red; }"},
                    BadTheme{"TooLarge", QByteArray(2 * 1024 * 1024, ' ') + "QLabel { color: red; }"}),
    [](const testing::TestParamInfo<BadTheme> &p) { return p.param.name; });

TEST(Theme, ValidFileIsAppliedAsItIs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("msn.sui");
    const QString sheet = "lexora--skin--SkinButton { color: rgb(1, 2, 3); }\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sheet.toUtf8());
    }
    // The error string starts non-empty, so the test shows that success clears it.
    QString error = "unchanged";
    EXPECT_TRUE(ApplyThemeFile(path, &error));
    EXPECT_TRUE(error.isEmpty());
    // "As it is" means the application's sheet equals the file's text exactly, trailing newline
    // included.
    EXPECT_EQ(qApp->styleSheet(), sheet);
    lexora::skin::SkinButton button("查找");
    button.ensurePolished();
    // The colour from the sheet reaches the palette's ButtonText once the button is polished.
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(1, 2, 3));

    // A bad file after a good one still ends with the built-in sheet, and a good one after that works.
    EXPECT_FALSE(ApplyThemeFile(dir.filePath("none.sui")));
    EXPECT_EQ(qApp->styleSheet(), BuiltInTheme());
    EXPECT_TRUE(ApplyThemeFile(path));
    EXPECT_EQ(qApp->styleSheet(), sheet);
}

TEST(Theme, ShippedFileIsTheBuiltInSheetAndValid) {
    const QString built = BuiltInTheme();
    ASSERT_FALSE(built.trimmed().isEmpty());
    // The compiled-in sheet must match the theme file's UTF-8 text exactly.
    EXPECT_EQ(ReadFile(LEXORA_SOURCE_THEME), built);
    // The copy beside the program.
    EXPECT_EQ(ReadFile(LEXORA_BUILD_THEME), built);
    QString error;
    // Applying the copy must succeed, and any error is printed if it does not.
    EXPECT_TRUE(ApplyThemeFile(LEXORA_BUILD_THEME, &error)) << error.toStdString();
    EXPECT_EQ(qApp->styleSheet(), built);
}

// What the shipped sheet does to the controls it skins. As in the program, the controls are built and
// named first and the theme is applied after.
TEST(Theme, BuiltInSheetSkinsTheControls) {
    lexora::skin::SkinButton button("查找");
    QComboBox combo;
    combo.setObjectName("Input_CmBox");
    combo.setEditable(true);
    combo.resize(147, 22);
    std::vector<std::unique_ptr<QTreeWidget>> lists;
    for (const char *name : {"Explains_ListView", "DBGrid", "SomeOtherList"}) {
        auto list = std::make_unique<QTreeWidget>();
        list->setObjectName(name);
        list->resize(200, 100);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        lists.push_back(std::move(list));
    }
    // An empty path applies the built-in sheet; the return value is not checked here.
    ApplyThemeFile(QString());
    ASSERT_EQ(qApp->styleSheet(), BuiltInTheme());

    button.ensurePolished();
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(74, 97, 132));

    const QImage shot = combo.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Samples on the 147 × 22 combo's left, top and bottom edges must show the border colour. (3,
    // 3) lies inside the field.
    EXPECT_EQ(QColor(shot.pixel(0, 11)), QColor(104, 104, 104));
    EXPECT_EQ(QColor(shot.pixel(60, 0)), QColor(104, 104, 104));
    EXPECT_EQ(QColor(shot.pixel(60, 21)), QColor(104, 104, 104));
    EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor(255, 255, 250));

    for (const auto &list : lists) {
        // Only the two lists named in the sheet are expected to get 16-pixel scroll bars.
        // "SomeOtherList" shows that the rule picks lists by object name.
        const bool skinned = list->objectName() != "SomeOtherList";
        const std::string name = list->objectName().toStdString();
        // The result is compared as a bool with skinned, so the unskinned list fails if its bar is
        // also 16 wide.
        EXPECT_EQ(list->verticalScrollBar()->sizeHint().width() == 16, skinned) << name;
        EXPECT_EQ(list->horizontalScrollBar()->sizeHint().height() == 16, skinned) << name;
    }
}

} // namespace
