#include "support/ScriptedPromptService.h"

#include <gtest/gtest.h>

using platform::Prompt;
using platform::PromptAnswer;

ScriptedPromptService::~ScriptedPromptService() {
    if (!script_.empty()) {
        ADD_FAILURE() << script_.size() << " scripted prompt answer(s) were never used";
    }
}

ScriptedPromptService& ScriptedPromptService::Expect(PromptAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(answer);
    return *this;
}

void ScriptedPromptService::AllowUnscripted(bool allow) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowUnscripted_ = allow;
}

PromptAnswer ScriptedPromptService::Show(const Prompt& prompt) {
    std::unique_lock<std::mutex> lock(mutex_);
    shown_.push_back(prompt);
    if (!script_.empty()) {
        const PromptAnswer answer = script_.front();
        script_.pop_front();
        return answer;
    }
    unexpected_.push_back(prompt);
    const bool allowed = allowUnscripted_;
    lock.unlock();
    if (!allowed) {
        ADD_FAILURE() << "unscripted prompt \"" << prompt.title << ": " << prompt.text << "\"";
    }
    return platform::HeadlessAnswer(prompt.buttons);
}

void ScriptedPromptService::Observe(const Prompt& prompt) {
    std::lock_guard<std::mutex> lock(mutex_);
    observed_.push_back(prompt);
}

std::vector<Prompt> ScriptedPromptService::Shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

std::vector<Prompt> ScriptedPromptService::Observed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observed_;
}

std::vector<Prompt> ScriptedPromptService::Unexpected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unexpected_;
}

size_t ScriptedPromptService::PendingAnswers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return script_.size();
}

ScopedPromptService::ScopedPromptService(platform::PromptService& service)
    : previous_(&platform::CurrentPromptService()) {
    platform::SetPromptService(&service);
}

ScopedPromptService::~ScopedPromptService() {
    platform::SetPromptService(previous_);
}
