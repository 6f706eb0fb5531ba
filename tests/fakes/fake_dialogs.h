/*
 * Each call is recorded in `shown` first and then answered from a queue the test filled
 * beforehand: a test scripts the answers, runs the code and reads back what was asked. Questions
 * draw on `answers`, while the open and save dialogs share `files` in call order. Each queued
 * answer serves one call.
 */
#pragma once
// Scripted answers; every text shown is recorded.
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "platform/dialogs.h"

namespace fakes {

class FakeDialogs : public platform::Dialogs {
  public:
    struct Shown {
        QString kind, text, caption;  // kind: "message", "question", "open", "save"
        platform::MessageIcon icon = platform::MessageIcon::None;
        QString filter;
        bool defaultNo = false;
    };

    void message(const QString& text, const QString& caption, platform::MessageIcon icon) override {
        shown.push_back({"message", text, caption, icon, {}, false});
    }
    // `defaultNo` is recorded but does not sway the answer, not even when the queue is empty.
    bool askYesNo(const QString& text, const QString& caption, bool defaultNo) override {
        shown.push_back({"question", text, caption, platform::MessageIcon::None, {}, defaultNo});
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> openFile(const QString& title, const QString& filter, const QString&,
                                    const QString&) override {
        // The title lands in `text` and the caption stays empty; the two unnamed arguments are not
        // recorded.
        shown.push_back({"open", title, {}, platform::MessageIcon::None, filter, false});
        return nextFile();
    }
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString&,
                                    const QString&) override {
        shown.push_back({"save", title, {}, platform::MessageIcon::None, filter, false});
        return nextFile();
    }

    int count(const QString& kind) const {
        int n = 0;
        for (auto& s : shown) n += s.kind == kind;
        return n;
    }

    std::deque<bool> answers;                  // for askYesNo; empty answers No
    std::deque<std::optional<QString>> files;  // for the file dialogs; empty cancels
    std::vector<Shown> shown;

  private:
    std::optional<QString> nextFile() {
        if (files.empty()) return std::nullopt;
        std::optional<QString> f;
        // The swap takes the value out before pop_front() destroys the entry. An entry may itself
        // be nullopt: {"a", nullopt, "b"} scripts a cancel between two picks.
        f.swap(files.front());
        files.pop_front();
        return f;
    }
};

}  // namespace fakes
