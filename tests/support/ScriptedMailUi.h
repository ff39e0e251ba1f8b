// ScriptedMailUi: the Mail Error prompt and the mail clients' alerts played from a script, for the
// tests of the sending loop. Each prompt takes the next scripted answer (kMailStopSending when the
// script is used up); kWaitForCancel makes the prompt wait, as a person who does not answer, until
// CancelPrompt comes from another thread (it then answers kMailStopSending). Either thread may
// call; everything shown is recorded.
//
//   ScriptedMailUi ui({kMailTryAgain, kMailDeleteMessage});
//   ... run the loop ...
//   EXPECT_EQ(ui.Prompts(), (std::vector<std::string>{"SMTP send mail failed. Delete message?", ...}));
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "exchange/mail/MailUi.h"

class ScriptedMailUi : public IMailUi {
public:
    static constexpr int kWaitForCancel = -1;

    explicit ScriptedMailUi(std::deque<int> answers = {}, bool canAsk = true)
        : answers_(std::move(answers)), canAsk_(canAsk) {}

    int MailErrorPrompt(std::string_view text, bool showDelete, bool showStop, bool showTryAgain) override {
        std::unique_lock lock(mutex_);
        prompts_.emplace_back(text);
        buttons_.push_back(std::string(showDelete ? "D" : "") + (showStop ? "S" : "") + (showTryAgain ? "T" : ""));
        changed_.notify_all();
        if (answers_.empty()) return kMailStopSending;
        const int answer = answers_.front();
        answers_.pop_front();
        if (answer != kWaitForCancel) return answer;
        // A bounded wait: a stop that never comes fails the test rather than hanging it.
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return cancelled_; });
        return kMailStopSending;
    }
    void Alert(std::string_view text) override {
        std::lock_guard lock(mutex_);
        alerts_.emplace_back(text);
    }
    bool CanAsk() const override { return canAsk_; }
    void CancelPrompt() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

    // Waits, at most timeout, until count prompts were shown.
    bool WaitForPrompts(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return prompts_.size() >= count; });
    }
    std::vector<std::string> Prompts() const {
        std::lock_guard lock(mutex_);
        return prompts_;
    }
    // The buttons of each prompt: "D" delete, "S" stop, "T" try again.
    std::vector<std::string> Buttons() const {
        std::lock_guard lock(mutex_);
        return buttons_;
    }
    std::vector<std::string> Alerts() const {
        std::lock_guard lock(mutex_);
        return alerts_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> answers_;
    bool canAsk_;
    bool cancelled_ = false;
    std::vector<std::string> prompts_;
    std::vector<std::string> buttons_;
    std::vector<std::string> alerts_;
};
