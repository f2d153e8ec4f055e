// The dictionary changing under the running window: the window never waits for the file, and what it
// shows follows the new file (or the error box says why it cannot).

#include "MainFormFixture.h"
#include "RereadGate.h"

#include "MainUnit/ApplicationTitle.h"
#include "skin/SkinNavigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace lexora;
using lexora::testing::Entry;
using lexora::testing::FixtureEntries;
using lexora::testing::Gate;
using lexora::testing::MainFormTestBase;

namespace {

class DictionaryReload : public ::testing::Test, public MainFormTestBase {
  protected:
    void SetUp() override {
        MakeForm();
        gate = std::make_shared<Gate>();
        form->connection().SetRereadHook([g = gate] { g->Enter(); });
    }
    void TearDown() override { gate->Open(); }

    void Type(const QString &text) { Part<QComboBox>("Input_CmBox")->setEditText(text); }
    void Search(const QString &text) {
        Type(text);
        QTest::keyClick(Part<QComboBox>("Input_CmBox")->lineEdit(), Qt::Key_Return);
    }
    QString FirstRow() const {
        auto *list = Part<QTreeWidget>("Explains_ListView");
        return list->topLevelItemCount() ? list->topLevelItem(0)->text(1) : QString();
    }
    // Another program puts a new dictionary in place: written aside, then renamed over it.
    void Replace(const std::vector<Entry> &entries) {
        lexora::testing::WriteDictionary(dir / "next.qrf", entries);
        std::filesystem::rename(dir / "next.qrf", dir / "slc.qrf");
    }
    static std::vector<Entry> WithSense(const std::string &slc, const std::string &fullName) {
        std::vector<Entry> entries = FixtureEntries();
        for (auto &e : entries)
            if (e.slc == slc)
                e.cells = {fullName, "新释义", "计算机"};
        return entries;
    }
    static bool WaitFor(const std::function<bool()> &done) {
        return QTest::qWaitFor(done, static_cast<int>(lexora::testing::kPatience.count() * 1000));
    }

    std::shared_ptr<Gate> gate;
};

} // namespace

TEST_F(DictionaryReload, ANewFileShowsInTheEntryInViewWhereTheUserIs) {
    Search("US"); // USA, USAF, USB
    ASSERT_EQ(form->explainsQuery().RecordCount(), 3);
    std::vector<Entry> next = WithSense("USB", "Universal Serial Bus 4");
    next.push_back({"USAX", {"Added", "新增", "计算机"}}); // comes before USB: USB moves down a row
    Replace(next);

    // The next search answers at once from the file as it was; the new one is read meanwhile.
    Search("US");
    ASSERT_TRUE(gate->WaitEntered(1));
    EXPECT_EQ(form->explainsQuery().RecordCount(), 3);
    EXPECT_EQ(FirstRow(), "United States of America");
    // The user goes on: to the last match, and starts typing another word.
    Part<skin::SkinNavigator>("suiDBNavigator1")->button(3)->click();
    EXPECT_EQ(FirstRow(), "Universal Serial Bus");
    Type("P");
    const int history = Part<QComboBox>("Input_CmBox")->count();

    gate->Open();
    ASSERT_TRUE(WaitFor([&] { return FirstRow() == "Universal Serial Bus 4"; }));
    EXPECT_EQ(form->explainsQuery().RecordCount(), 4);
    EXPECT_EQ(form->explainsQuery().FieldAsString("slc"), "USB");
    EXPECT_EQ(form->explainsQuery().RecNo(), 3);
    EXPECT_EQ(Part<QTableView>("DBGrid")->currentIndex().row(), 3);
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕，共有记录 4 条");
    // What the user was typing and the history stay as they were.
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "P");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->count(), history);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    // The user hides the entry while the file is read again: it stays hidden, and the next search
    // shows the new file.
    gate->Close();
    Replace(WithSense("PC", "Printed Circuit"));
    Search("PC");
    ASSERT_TRUE(gate->WaitEntered(2));
    form->N2Click(Part<QAction>("N2"));
    gate->Open();
    ASSERT_TRUE(WaitFor([&] { return !form->connection().Reloading(); }));
    EXPECT_EQ(form->height(), 48);
    EXPECT_TRUE(Part<QFrame>("Panel4")->isHidden());
    Search("PC");
    EXPECT_EQ(FirstRow(), "Printed Circuit");

    // A word only the new file has: "not found" gives way to its entry; but not once the user has
    // typed on.
    gate->Close();
    std::vector<Entry> added = FixtureEntries();
    added.push_back({"ZQX", {"Zed Queue Exchange", "新词", "计算机"}});
    Replace(added);
    Search("ZQX");
    ASSERT_TRUE(gate->WaitEntered(3));
    EXPECT_EQ(form->windowTitle(), "Lexora——对不起，没有找到相关解释");
    gate->Open();
    ASSERT_TRUE(WaitFor([&] { return FirstRow() == "Zed Queue Exchange"; }));
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕");
    gate->Close();
    added.push_back({"ZQY", {"Zed Queue Yield", "新词", "计算机"}});
    Replace(added);
    Search("ZQY");
    ASSERT_TRUE(gate->WaitEntered(4));
    Type("ZQ");
    gate->Open();
    ASSERT_TRUE(WaitFor([&] { return !form->connection().Reloading(); }));
    EXPECT_EQ(form->windowTitle(), "Lexora——对不起，没有找到相关解释");
    EXPECT_EQ(form->height(), 48);
}

TEST_F(DictionaryReload, AStuckOrBrokenFileNeverHoldsTheWindowAndEndsInOneErrorBox) {
    Search("PC");
    ASSERT_EQ(FirstRow(), "Personal Computer");
    const std::filesystem::path file = dir / "slc.qrf";
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    // The reading of the changed file is held, as on a file system that does not answer: the window
    // searches and its timers tick all the same.
    Search("USB");
    ASSERT_TRUE(gate->WaitEntered(1));
    EXPECT_EQ(FirstRow(), "Universal Serial Bus");
    bool ticked = false;
    QTimer::singleShot(0, form.get(), [&] { ticked = true; });
    EXPECT_TRUE(WaitFor([&] { return ticked; }));
    Search("USA");
    EXPECT_EQ(FirstRow(), "United States of America");
    EXPECT_TRUE(form->connection().Reloading());
    EXPECT_TRUE(messages.isEmpty());

    gate->Open();
    ASSERT_TRUE(WaitFor([&] { return !messages.isEmpty(); }));
    const QString error = QString(kApplicationTitle) + "|The dictionary '" +
                          QString::fromStdString(file.string()) + "' is not a file.";
    EXPECT_EQ(messages, QStringList{error});
    EXPECT_EQ(FirstRow(), "United States of America"); // the entry in view stays

    // The next search tries the file again and says so again.
    Search("PC");
    ASSERT_TRUE(WaitFor([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1], error);

    // A good file back in place: its entry shows, and no box.
    std::filesystem::remove(file);
    Replace(WithSense("PC", "Printed Circuit"));
    Search("PC");
    ASSERT_TRUE(WaitFor([&] { return FirstRow() == "Printed Circuit"; }));
    EXPECT_EQ(messages.size(), 2);
}
