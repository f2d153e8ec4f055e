/*
 * Builds a main window over a dictionary file written into a scratch directory from a fixed entry
 * list. Every message box is recorded as "caption|text" in a list instead of being shown. MakeForm
 * writes the file, points the capture engine at a library that is not there, installs both message
 * hooks, then creates and shows the form. It then moves whatever was reported during startup into
 * startupMessages, so each test begins with an empty messages list. The destructor releases the
 * form before it clears the getword hooks.
 */
#pragma once
// A main window on a small fixture dictionary, with its message boxes recorded instead of shown.

#include "GetWord/GetWord.h"
#include "MainUnit/TMainForm.h"
#include "StoreFixture.h"
#include "capture/CaptureController.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace lexora::testing {

// Each entry is an abbreviation followed by cells in groups of three: full name, meaning and
// field, so "PC" has two senses and "FOUR" has four. "AB" is stored twice and "ab" once, to
// exercise case variants. All 18 entries come back when a search has no condition.
inline std::vector<Entry> FixtureEntries() {
    return {
        {"PC", {"Personal Computer", "个人计算机", "计算机", "Politically Correct", "政治正确", "政治"}},
        {"USA", {"United States of America", "美国", "政治"}},
        {"USAF", {"United States Air Force", "美国空军", "军事"}},
        {"USB", {"Universal Serial Bus", "通用串行总线", "计算机"}},
        {"eg", {"  exempli gratia", "例如", "书面语"}},
        {"ab", {"able-bodied seaman", "一级水手", "交通"}},
        {"AB", {"Alberta", "艾伯塔省", "地理"}},
        {"AB", {"Bachelor of Arts", "文学学士", "教育"}},
        {"O'K", {"Okay", "好", "网络用语"}},
        {"NOFIELD", {"", "", ""}},
        {"FOUR", {"One", "一", "数学", "Two", "二", "数学", "Three", "三", "数学", "Four", "四", "数学"}},
        // Capture: plurals and possessives, a word that ends in s by itself, a containing-only match;
        // lookup by meaning.
        {"CPU", {"Central Processing Unit", "中央处理器", "计算机"}},
        {"CEO", {"Chief Executive Officer", "首席执行官", "管理"}},
        {"GP", {"General Practitioner", "全科医生", "医学"}},
        {"GPS", {"Global Positioning System", "全球定位系统", "导航"}},
        {"ANDA", {"Abbreviated New Drug Application", "简化新药申请", "医学"}},
        {"WHO", {"World Health Organization", "世界卫生组织", "医学"}},
        {"MOH", {"Ministry of Health", "卫生部", "政治"}},
    };
}

class MainFormTestBase {
  protected:
    void MakeForm(const std::vector<Entry> &entries = FixtureEntries()) {
        WriteDictionary(dir / "slc.qrf", entries);
        // No library exists at this path inside the scratch directory, so loading the engine fails
        // during FormCreate; startupMessages then holds the two warnings that
        // TheEngineMissingDisablesCapture checks.
        getword::SetEngineLibraryPath((dir / "no-such-engine.so").c_str());
        getword::SetMessageReporter(
            [this](const QString &caption, const QString &text) { messages << caption + "|" + text; });
        form = std::make_unique<TMainForm>(ConnectionTo(dir / "slc.qrf"));
        // The message kind is dropped here, so boxes from the form and from getword land in one
        // list in the same format.
        form->ShowMessage = [this](TMainForm::MessageKind, const QString &caption, const QString &text) {
            messages << caption + "|" + text;
        };
        form->FormCreate();
        form->show();
        // Messages raised at startup are kept apart here, which lets tests assert
        // messages.isEmpty() without counting the engine warnings.
        startupMessages = messages;
        messages.clear();
    }
    ~MainFormTestBase() {
        form.reset();
        getword::SetMessageReporter({});
        getword::SetEngineLibraryPath({});
    }
    // A control or component of the window, by its name in the layout.
    template <typename T> T *Part(const char *name) const {
        // Uses EXPECT_NE rather than ASSERT, so a missing name fails the test but still hands
        // nullptr back to the caller.
        T *part = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(part, nullptr) << "no " << name;
        return part;
    }
    // The capture switch.
    bool CaptureOn() const { return Part<capture::CaptureController>("capture")->isOn(); }

    ScratchDir dir;
    std::unique_ptr<TMainForm> form;
    QStringList messages;
    QStringList startupMessages;
};

} // namespace lexora::testing
